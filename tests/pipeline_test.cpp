// Wiring of both chains by connectStages, the push-back stack, the message
// area, and the end of the run on an unconnected slot.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "codes/codes.h"
#include "engine/engine.h"
#include "filters/filters.h"
#include "front/front.h"
#include "io/io.h"
#include "mime/mime.h"
#include "platform/platform.h"
#include "support/capture_sink.h"
#include "support/parsed_options.h"

namespace {

using namespace ucv;

// A fresh converter for the options, its chains connected for an input.
std::unique_ptr<Converter> withOptions(std::initializer_list<const char *> args) {
    // The options have to be in the converter before connectStages runs, because the stages it
    // links in depend on them. Callers that keep a reference to the pipeline must also keep the
    // returned pointer, which owns it.
    std::unique_ptr<Converter> cv = ucvtest::converterFor(ucvtest::parsedOptions(args));
    connectStages(*cv);
    return cv;
}

// Slots are plain function pointers, so comparing them shows the wiring without converting any
// text. With no options the EUC decoder is only a starting choice: the input code is still
// UNDECIDED, unlike the FORCED state that ForcedInputCodes checks.
TEST(ConnectStages, DefaultChainIsWidthFilterThenEncoder) {
    const auto cv = withOptions({});
    const Pipeline &p = cv->pipeline;
    EXPECT_EQ(p.charOut, widthFilter);
    EXPECT_EQ(p.widthNext, encodeJis);
    EXPECT_EQ(p.putByte, stdPutByte);
    EXPECT_EQ(p.getByte, stdGetByte);
    EXPECT_EQ(p.decoder, decodeEuc);
    EXPECT_EQ(p.decoderKind, DecoderKind::EUC);
    EXPECT_EQ(cv->engine->detect.inputSettled, Settle::UNDECIDED);
}

// Follows each chain slot by slot, so a stage that is missing or out of order fails at the link
// where it happens. Output runs from charOut down to the byte sink. Input is listed from the
// outermost reader inwards: repairGetByte pulls from mimeGetByte, and so on down to stdGetByte.
TEST(ConnectStages, EveryStageInItsPlace) {
    const auto cv = withOptions({"-e", "-f", "-h1", "-I", "-r", "-Lu", "-M", "-Z", "-B0", "-mB",
                                 "--cap-input", "--url-input", "--numchar-input"});
    const Pipeline &p = cv->pipeline;
    EXPECT_EQ(p.charOut, widthFilter);
    EXPECT_EQ(p.widthNext, foldFilter);
    EXPECT_EQ(p.foldNext, kanaFilter);
    EXPECT_EQ(p.kanaNext, getaFilter);
    EXPECT_EQ(p.getaNext, rotFilter);
    EXPECT_EQ(p.rotNext, lineEndFilter);
    EXPECT_EQ(p.lineEndNext, mimeEncodeCharFilter);
    EXPECT_EQ(p.mimeCharNext, encodeEuc);
    // MIME encoding takes two places: a character filter ahead of the encoder and a byte stage
    // behind it, which passes its bytes on to stdPutByte.
    EXPECT_EQ(p.putByte, mimeEncodePutByte);
    EXPECT_EQ(p.mimeByteNext, stdPutByte);

    EXPECT_EQ(p.getByte, repairGetByte);
    EXPECT_EQ(p.repairGetNext, mimeGetByte);
    EXPECT_EQ(p.mimeGetNext, numcharGetByte);
    EXPECT_EQ(p.numcharGetNext, urlGetByte);
    EXPECT_EQ(p.urlGetNext, capGetByte);
    EXPECT_EQ(p.capGetNext, stdGetByte);
    // Pushing back goes through a chain of its own, entered at the repair stage and ending at
    // stdUngetByte; only its two ends are checked here.
    EXPECT_EQ(p.ungetByte, repairUngetByte);
    EXPECT_EQ(p.capUngetNext, stdUngetByte);
}

TEST(ConnectStages, OptionalStagesStayOut) {
    // The temporary converter lives until the end of the full expression, long enough for its slot
    // to be read and compared.
    EXPECT_EQ(withOptions({"-x"})->pipeline.charOut, encodeJis)
        << "-x without -Z leaves the width filter out";

    const auto mime = withOptions({"-MB", "-x"});
    EXPECT_EQ(mime->pipeline.charOut, encodeJis) << "-MB only wraps the byte sink";
    EXPECT_EQ(mime->pipeline.putByte, mimeEncodePutByte);

    EXPECT_EQ(withOptions({"-B1", "-B2", "-mN"})->pipeline.getByte, stdGetByte)
        << "-B1, -B2 and loose MIME need no input stage";

    // The order of the options matters: -m0 comes after -mB and cancels it.
    EXPECT_EQ(withOptions({"-mB", "-m0"})->pipeline.getByte, stdGetByte)
        << "-m0 switches whole-input decoding off";

    EXPECT_EQ(withOptions({"-g"})->pipeline.putByte, discardByte);
    EXPECT_EQ(withOptions({"--no-output"})->pipeline.putByte, discardByte);
}

TEST(ConnectStages, ForcedInputCodes) {
    const struct {
        const char *option;
        Decoder decoder;
    } cases[] = {{"-J", decodeEuc},     {"-E", decodeEuc},     {"-l", decodeEuc},
                 {"-S", decodeSjis},    {"-W", decodeUtf8},    {"-W8", decodeUtf8},
                 {"-W16", decodeUtf16}, {"-W16L", decodeUtf16}};
    for (const auto &c : cases) {
        const auto cv = withOptions({c.option});
        // A reference, so the check after setInputCode sees the current state and not a copy taken
        // before the call.
        const Settle &settled = cv->engine->detect.inputSettled;
        EXPECT_EQ(cv->pipeline.decoder, c.decoder) << c.option;
        EXPECT_EQ(settled, Settle::FORCED) << c.option;
        setInputCode(*cv, Settle::UNDECIDED, decodeUtf8); // detection cannot undo a forced code
        EXPECT_EQ(cv->pipeline.decoder, c.decoder) << c.option;
        EXPECT_EQ(cv->pipeline.decoderKind, decoderKind(c.decoder)) << c.option;
        EXPECT_EQ(settled, Settle::FORCED) << c.option;
    }
}

TEST(PushBack, KeepsAtMost256ValuesLastInFirstOut) {
    Converter cv(Options{});
    for (int i = 0; i < PUSH_BACK_LIMIT; ++i)
        EXPECT_EQ(stdUngetByte(cv, i, nullptr), i);
    // The loop has filled the stack, so one more value is turned down. The next read returns
    // PUSH_BACK_LIMIT - 1, which proves that 999 was not stored, and it frees the place the
    // following push needs.
    EXPECT_EQ(stdUngetByte(cv, 999, nullptr),
              PUSH_BACK_REFUSED); // not END_OF_INPUT: that one is kept
    EXPECT_EQ(stdGetByte(cv, nullptr), PUSH_BACK_LIMIT - 1);
    // The stack holds whole values, not just bytes: a flagged code point comes back with its flag
    // intact.
    EXPECT_EQ(stdUngetByte(cv, UCS_FLAG | 0x3042, nullptr), UCS_FLAG | 0x3042);
    EXPECT_EQ(stdGetByte(cv, nullptr), UCS_FLAG | 0x3042);
    EXPECT_EQ(stdUngetByte(cv, END_OF_INPUT, nullptr), END_OF_INPUT);
    EXPECT_EQ(stdGetByte(cv, nullptr), END_OF_INPUT);
}

// A slot left unconnected ends the conversion where it stands: the failure
// is recorded for the front to report, the input reads as ended and
// nothing more is written.
TEST(UnconnectedSlot, StopsTheConversionAndIsRecorded) {
    for (int slot = 0; slot < 2; ++slot) {
        Converter cv(Options{});
        ucvtest::Capture out;
        ucvtest::captureOutput(cv, out);
        if (slot == 0)
            unconnectedPair(cv, LEAD_ASCII, 'a');
        else
            cv.pipeline.decoder(cv, 'a', 0, 0);
        EXPECT_TRUE(cv.engine->connectionFailed) << slot;
        EXPECT_EQ(cv.pipeline.getByte(cv, nullptr), END_OF_INPUT) << slot;
        cv.pipeline.putByte(cv, 'x');
        // Without the flush, a byte still held in the output buffer would go unnoticed and the
        // empty capture would prove nothing.
        flushStdOutput(cv.engine->io);
        EXPECT_EQ(out.bytes, "") << slot;
    }
}

TEST(MessageArea, FillsExactlyAndThenStopsGathering) {
    // The message area is shared by the whole process, so each of these tests starts and ends with
    // a reset.
    resetProgramState();
    const std::string text(MESSAGE_TEXT_SIZE - 1, 'x');
    appendMessage(stderr, "%s", text.c_str());
    // The one place left is for the terminating zero. The next append, a single character, no
    // longer fits: it ends gathering and leaves the text as it was.
    EXPECT_EQ(messageArea.messageRoom, 1);
    EXPECT_EQ(std::string(messageArea.messageText), text);
    EXPECT_EQ(messageArea.messageToBuffer, 1);
    appendMessage(stderr, "%s", "y");
    EXPECT_EQ(messageArea.messageToBuffer, 0);
    EXPECT_EQ(std::string(messageArea.messageText), text);
    resetProgramState(); // nothing left to show when the test process ends
}

TEST(MessageArea, TooLongTextIsCutAndGatheringStops) {
    resetProgramState();
    appendMessage(stderr, "%s", "ab");
    const std::string text(MESSAGE_TEXT_SIZE, 'x');
    appendMessage(stderr, "%s", text.c_str());
    EXPECT_EQ(messageArea.messageToBuffer, 0);
    // The cut text is in the buffer, with 2 characters of "ab" and MESSAGE_TEXT_SIZE - 3 of the
    // long one, yet the cursor stays at 2, where that append began.
    EXPECT_EQ(messageArea.messageCursor, 2);
    EXPECT_EQ(std::strlen(messageArea.messageText), static_cast<size_t>(MESSAGE_TEXT_SIZE - 1));
    appendMessage(stderr, "%s", "more");
    EXPECT_EQ(messageArea.messageCursor, 2);
    resetProgramState();
}

TEST(MessageArea, EmptyFormatChangesNothingAndAlertsOverwriteTheStart) {
    resetProgramState();
    appendMessage(stderr, "%s", "");
    const std::string empty;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-security" // an empty format is the case tested
    appendMessage(stderr, empty.c_str());          // NOLINT
#pragma GCC diagnostic pop
    EXPECT_EQ(messageArea.messageCursor, 0);
    // These 9 characters put the cursor at 9. The alert then writes its 6 characters over
    // positions 0 to 5 without moving the cursor, so the later "!" lands at index 9.
    appendMessage(stderr, "%s", "gathered\n");
    testing::internal::CaptureStdout();
    alertMessage("%s\n", "ASCII");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "ASCII\n");
    EXPECT_EQ(std::string(messageArea.messageText, 6), "ASCII\n");
    appendMessage(stderr, "%s", "!");
    EXPECT_EQ(messageArea.messageText[9], '!') << "appends go on at the old cursor";
    resetProgramState();
}

} // namespace
