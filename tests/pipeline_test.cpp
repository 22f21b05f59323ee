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

namespace {

using namespace ucv;

void withOptions(std::initializer_list<const char *> args) {
    resetProgramState();
    for (const char *a : args)
        parseOption(a);
    connectStages();
}

TEST(ConnectStages, DefaultChainIsWidthFilterThenEncoder) {
    withOptions({});
    EXPECT_EQ(pipeline.charOut, widthFilter);
    EXPECT_EQ(pipeline.widthNext, encodeJis);
    EXPECT_EQ(pipeline.putByte, stdPutByte);
    EXPECT_EQ(pipeline.getByte, stdGetByte);
    EXPECT_EQ(pipeline.decoder, decodeEuc);
    EXPECT_EQ(detectState.inputSettled, 0);
}

TEST(ConnectStages, EveryStageInItsPlace) {
    withOptions({"-e", "-f", "-h1", "-I", "-r", "-Lu", "-M", "-Z", "-B0", "-mB", "--cap-input",
                 "--url-input", "--numchar-input"});
    Pipeline &p = pipeline;
    EXPECT_EQ(p.charOut, widthFilter);
    EXPECT_EQ(p.widthNext, foldFilter);
    EXPECT_EQ(p.foldNext, kanaFilter);
    EXPECT_EQ(p.kanaNext, getaFilter);
    EXPECT_EQ(p.getaNext, rotFilter);
    EXPECT_EQ(p.rotNext, lineEndFilter);
    EXPECT_EQ(p.lineEndNext, mimeEncodeCharFilter);
    EXPECT_EQ(p.mimeCharNext, encodeEuc);
    EXPECT_EQ(p.putByte, mimeEncodePutByte);
    EXPECT_EQ(p.mimeByteNext, stdPutByte);

    EXPECT_EQ(p.getByte, repairGetByte);
    EXPECT_EQ(p.repairGetNext, mimeGetByte);
    EXPECT_EQ(p.mimeGetNext, numcharGetByte);
    EXPECT_EQ(p.numcharGetNext, urlGetByte);
    EXPECT_EQ(p.urlGetNext, capGetByte);
    EXPECT_EQ(p.capGetNext, stdGetByte);
    EXPECT_EQ(p.ungetByte, repairUngetByte);
    EXPECT_EQ(p.capUngetNext, stdUngetByte);
}

TEST(ConnectStages, OptionalStagesStayOut) {
    withOptions({"-x"});
    EXPECT_EQ(pipeline.charOut, encodeJis) << "-x without -Z leaves the width filter out";

    withOptions({"-MB", "-x"});
    EXPECT_EQ(pipeline.charOut, encodeJis) << "-MB only wraps the byte sink";
    EXPECT_EQ(pipeline.putByte, mimeEncodePutByte);

    withOptions({"-B1", "-B2", "-mN"});
    EXPECT_EQ(pipeline.getByte, stdGetByte) << "-B1, -B2 and loose MIME need no input stage";

    withOptions({"-mB", "-m0"});
    EXPECT_EQ(pipeline.getByte, stdGetByte) << "-m0 switches whole-input decoding off";

    withOptions({"-g"});
    EXPECT_EQ(pipeline.putByte, discardByte);
    withOptions({"--no-output"});
    EXPECT_EQ(pipeline.putByte, discardByte);
}

TEST(ConnectStages, ForcedInputCodes) {
    const struct {
        const char *option;
        Decoder decoder;
    } cases[] = {{"-J", decodeEuc},     {"-E", decodeEuc},     {"-l", decodeEuc},
                 {"-S", decodeSjis},    {"-W", decodeUtf8},    {"-W8", decodeUtf8},
                 {"-W16", decodeUtf16}, {"-W16L", decodeUtf16}};
    for (const auto &c : cases) {
        withOptions({c.option});
        EXPECT_EQ(pipeline.decoder, c.decoder) << c.option;
        EXPECT_EQ(detectState.inputSettled, -1) << c.option;
        setInputCode(0, decodeUtf8); // detection cannot undo a forced code
        EXPECT_EQ(pipeline.decoder, c.decoder) << c.option;
        EXPECT_EQ(detectState.inputSettled, -1) << c.option;
    }
}

TEST(PushBack, KeepsAtMost256ValuesLastInFirstOut) {
    resetProgramState();
    for (int i = 0; i < PUSH_BACK_LIMIT; ++i)
        EXPECT_EQ(stdUngetByte(i, nullptr), i);
    EXPECT_EQ(stdUngetByte(999, nullptr), PUSH_BACK_REFUSED); // not END_OF_INPUT: that one is kept
    EXPECT_EQ(stdGetByte(nullptr), PUSH_BACK_LIMIT - 1);
    EXPECT_EQ(stdUngetByte(UCS_FLAG | 0x3042, nullptr), UCS_FLAG | 0x3042);
    EXPECT_EQ(stdGetByte(nullptr), UCS_FLAG | 0x3042);
    EXPECT_EQ(stdUngetByte(END_OF_INPUT, nullptr), END_OF_INPUT);
    EXPECT_EQ(stdGetByte(nullptr), END_OF_INPUT);
}

TEST(UnconnectedSlot, EndsTheRunWithAMessage) {
    resetProgramState();
    EXPECT_EXIT(unconnectedPair(LEAD_ASCII, 'a'), testing::ExitedWithCode(1),
                "ucv internal module connection failure.\n");
    EXPECT_EXIT(pipeline.decoder('a', 0, 0), testing::ExitedWithCode(1),
                "ucv internal module connection failure.\n");
}

TEST(MessageArea, FillsExactlyAndThenStopsGathering) {
    resetProgramState();
    const std::string text(MESSAGE_TEXT_SIZE - 1, 'x');
    appendMessage(stderr, "%s", text.c_str());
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
