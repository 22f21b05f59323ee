// The vocabulary every stage speaks: characters as lead/trail pairs, the
// mode constants, the byte-class helpers, the options record, the stage
// kinds with their contract, the slots that connect them, the shift states
// that the loop, the encoders and the stages watching them share, and the
// converter that holds all of it for one conversion run.
// Coders, filters and MIME stages include this header and their own folder's
// header, nothing else; the engine above them wires them into the slots.
#pragma once

#include <cstdio>

namespace ucv {

// ---------------------------------------------------------------------------
// Characters travel between stages as two ints, lead and trail:
//   LEAD_ASCII   trail is a byte 0x00-0x7F, or a code point | UCS_FLAG
//   LEAD_KANA    trail is a JIS X 0201 katakana code, 7-bit (0x21-0x5F)
//   LEAD_LATIN1  trail is the low 7 bits of an ISO-8859-1 right-half byte
//   X0212_MARK | row   JIS X 0212; the low 7 bits of lead are the row
//   END_OF_INPUT end of the current input, passed once down the chain
//   anything else: a JIS X 0208 first byte with its second byte
// ---------------------------------------------------------------------------
constexpr int END_OF_INPUT = -1;
constexpr int LEAD_ASCII = 0;
constexpr int LEAD_KANA = 2;
constexpr int LEAD_LATIN1 = 8;
constexpr int X0212_MARK = 0x8F00;
constexpr int UCS_FLAG = 0x1000000;

// A trail or input value carries a Unicode code point when bits 24-27 hold 1.
constexpr bool hasUcsFlag(int value) {
    return (value & 0x0F000000) == UCS_FLAG;
}
constexpr bool isX0212Lead(int lead) {
    return (lead & 0xFF00) == X0212_MARK;
}

// lo <= value <= hi with one unsigned compare; the one range check of the
// program, so that every byte class below reads the same way. The
// subtraction is done unsigned, so that it is defined for every int.
constexpr bool inRange(int value, int lo, int hi) {
    return static_cast<unsigned>(value) - static_cast<unsigned>(lo) <=
           static_cast<unsigned>(hi) - static_cast<unsigned>(lo);
}
// A graphic byte of a 94-set: a JIS row or cell in its 7-bit form.
constexpr bool isJisByte(int value) {
    return inRange(value, 0x21, 0x7E);
}
// A JIS X 0201 katakana byte in its 8-bit form (Shift_JIS single byte,
// EUC-JP after SS2), 0xA1-0xDF.
constexpr bool isKanaByte(int value) {
    return inRange(value, 0xA1, 0xDF);
}

// The control bytes the stages look for, and SS2, which brings in a JIS
// X 0201 katakana in EUC-JP.
constexpr int BS = 0x08;
constexpr int TAB = 0x09;
constexpr int LF = 0x0A;
constexpr int FF = 0x0C;
constexpr int CR = 0x0D;
constexpr int SO = 0x0E;
constexpr int SI = 0x0F;
constexpr int CTRL_Z = 0x1A;
constexpr int ESC = 0x1B;
constexpr int SP = 0x20;
constexpr int DEL = 0x7F;
constexpr int SS2 = 0x8E;

// Coding states: the encoders' outputMode and the loop's inputShift.
constexpr int MODE_ASCII = 0;
constexpr int MODE_X0208 = 1;
constexpr int MODE_KANA = 2;
constexpr int MODE_LATIN1 = 8;
constexpr int MODE_EUC = 10;
constexpr int MODE_SJIS = 11;
constexpr int MODE_UTF8 = 12;
constexpr int MODE_X0212 = 16;

// Values of Options::inputMode; INPUT_DETECT means "detect the input code".
constexpr int INPUT_DETECT = 0;
constexpr int INPUT_JIS = 4;
constexpr int INPUT_SJIS = 5;
constexpr int INPUT_LATIN1 = 6;
constexpr int INPUT_UTF8 = 13;
constexpr int INPUT_UTF16BE = 14;
constexpr int INPUT_UTF16LE = 15;

// ---------------------------------------------------------------------------
// The four stage kinds. Every stage of the program follows these contracts.
//
// PairConsumer(lead, trail): takes one character (see above) and forwards
//   zero or more characters to its own next slot, or writes bytes to putByte
//   when it is an encoder. END_OF_INPUT must be passed on exactly once, after
//   the stage has flushed anything it holds.
//
// Decoder(c1, c2, c3): c1 is the first byte of a group or a lead value the
//   loop substitutes (LEAD_ASCII for a single byte, LEAD_KANA for a katakana
//   byte, END_OF_INPUT); c2 the next byte (with LEAD_ASCII possibly a
//   UCS_FLAG value, passed on unchanged); c3 is 0, or a third byte on a
//   second call. Returns 0 when it is done with the group, having handed
//   charOut one character or none (a byte-order mark, an odd last UTF-16
//   byte, an ill-formed sequence); or a negative value, handing nothing,
//   when it needs the third byte: the caller reads one more value and calls
//   again with all three (that call may answer DECODE_AGAIN for c3). Two
//   more answers serve characters of up to four bytes (UTF-8, UTF-16
//   surrogate pairs):
//   DECODE_AGAIN: c2 cannot continue what c1 began; nothing is handed for
//     that beginning, and the caller handles c2 afresh, as if just read.
//     The EUC-JP, Shift_JIS and UTF-8 decoders answer so for an ill-formed
//     sequence, and for a byte from 0x80 up handed on alone as LEAD_ASCII.
//   DECODE_CARRY or above, handing nothing: the character so far, in a form
//     of the decoder's own; the caller reads one more value and calls the
//     same decoder again with the answer as c1, the value as c2 and 0 as c3.
//
// ByteSource(stream): returns the next input value: a byte 0-255,
//   END_OF_INPUT, or a code point | UCS_FLAG (numeric references only).
//
// PushBack(value, stream): arranges for value to be returned by the next
//   read of the matching source and returns value, END_OF_INPUT included;
//   returns PUSH_BACK_REFUSED when it could not keep it (the value is lost).
//
// ByteSink(byte): writes one byte 0-255; END_OF_INPUT tells the sink that
//   the input has ended.
// ---------------------------------------------------------------------------
//
// Every stage takes the converter it works for as its first argument: its
// own state, the options and the next slot are all found there.
// ---------------------------------------------------------------------------
struct Converter;
using PairConsumer = void (*)(Converter &cv, int lead, int trail);
using Decoder = int (*)(Converter &cv, int c1, int c2, int c3);
using ByteSource = int (*)(Converter &cv, std::FILE *stream);
using PushBack = int (*)(Converter &cv, int value, std::FILE *stream);
using ByteSink = void (*)(Converter &cv, int byte);

constexpr int PUSH_BACK_REFUSED = -2;
constexpr int DECODE_AGAIN = 1;
constexpr int DECODE_CARRY = 0x100; // above every byte and lead value

// ---------------------------------------------------------------------------
// Options: filled by the option parser, then fixed for the converter's life.
// What the stages move while they work starts from them in RunSettings.
// ---------------------------------------------------------------------------
// Options::mimeDecode and Options::mimeFixed.
constexpr int MIME_DECODE_OFF = 0;
constexpr int MIME_DECODE_LOOSE = 1;
constexpr int MIME_DECODE_STRICT = 8;
constexpr int MIME_FIXED_BODY = 7; // -mB, -mQ, -mN: the whole input is MIME
// Options::utfBom and RunSettings::utfBom.
constexpr int BOM_NONE = 0;
constexpr int BOM_WRITTEN = 1;
constexpr int BOM_PENDING = 2; // a byte-order mark is still to be written
// Bits of Options::brokenInput.
constexpr int BROKEN_REPAIR_ESC = 1;    // repair escape sequences that lost their ESC
constexpr int BROKEN_UNKNOWN_FINAL = 2; // an unknown final byte still switches the set
constexpr int BROKEN_LINE_BY_LINE = 4;  // detection starts again at every line end
// Options::mimeEncode.
constexpr int MIME_ENCODE_OFF = 0;
constexpr int MIME_ENCODE_WORDS = 1; // -M: encoded words, folded
constexpr int MIME_ENCODE_BODY = 7;  // -MB, -MQ: the whole output, in lines
// Options::lineEnd.
constexpr int LINE_END_KEEP = 0;
constexpr int LINE_END_CRLF = 1;
constexpr int LINE_END_LF = 10;
constexpr int LINE_END_CR = 13;

void encodeJis(Converter &cv, int lead, int trail); // the default encoder

struct Options {
    PairConsumer encoder = encodeJis; // the output code's encoder
    int unbuffered = 0;
    int noConversion = 0;
    int binaryOutput = 1;
    int outputToFile = 0;
    int overwriteInPlace = 0;
    int guessOnly = 0;
    int noOutput = 0;
    int debugReport = 0;
    int inputMode = 0;
    int latin1 = 0;
    char kanjiIntro = 'B';
    char asciiIntro = 'B';
    int utfBom = BOM_NONE;
    int utf16OutLittle = 0;
    int utf16InOrder = INPUT_UTF16BE;
    int cp932Input = 1;
    int cp932Inverse = 1;
    int msUcsMap = 0;
    int x0212Enabled = 0;
    unsigned char prefixTable[256] = {}; // escape byte written before a Shift_JIS trail byte
    int mimeDecode = MIME_DECODE_STRICT;
    int mimeFixed = 0;
    int mimeDecodeMethod = 0;
    int mimeEncode = MIME_ENCODE_OFF;
    int mimeEncodeMethod = 0;
    int brokenInput = 0; // BROKEN_* bits
    int capInput = 0;
    int urlInput = 0;
    int numcharInput = 0;
    int lineEnd = LINE_END_KEEP;
    int foldEnabled = 0;
    int foldKeepNewlines = 0;
    int foldWidth = 0;
    int foldMargin = 10;
    int rotate = 0;
    int kanaCase = 0;  // bit set
    int alphaMode = 0; // bit set
    int x0201Mode = 1;
    int iso2022Only = 0;
    int strict = 0; // --strict: any loss makes the exit status 2
    int lossy = 0;  // --lossy: --overwrite replaces a file although characters are dropped
};

// The options the stages move while they work, from their starting values:
// whether a byte-order mark is still to be written, the UTF-16 input's byte
// order once it is known, and the MIME methods of the word being read and
// written (see mime.h).
struct RunSettings {
    int utfBom = BOM_NONE;
    int utf16InOrder = INPUT_UTF16BE;
    int mimeDecodeMethod = 0;
    int mimeEncodeMethod = 0;
    explicit RunSettings(const Options &o)
        : utfBom(o.utfBom), utf16InOrder(o.utf16InOrder), mimeDecodeMethod(o.mimeDecodeMethod),
          mimeEncodeMethod(o.mimeEncodeMethod) {}
};

// ---------------------------------------------------------------------------
// Stage slots. The engine rebuilds both chains for every input; a stage is
// put in place by saving the slot's value in its own next slot and taking
// the slot over. The defaults below are the engine's own stages.
// ---------------------------------------------------------------------------
constexpr int PUSH_BACK_LIMIT = 256;

// The input decoders, named here because stages choose among them (a MIME
// header names its charset's decoder); each lives with its code set.
int decodeEuc(Converter &cv, int c1, int c2, int c3);
int decodeSjis(Converter &cv, int c1, int c2, int c3);
int decodeUtf8(Converter &cv, int c1, int c2, int c3);
int decodeUtf16(Converter &cv, int c1, int c2, int c3);
void unconnectedPair(Converter &cv, int lead, int trail);
int unconnectedDecoder(Converter &cv, int c1, int c2, int c3);
int stdGetByte(Converter &cv, std::FILE *stream);
int stdUngetByte(Converter &cv, int value, std::FILE *stream);
void stdPutByte(Converter &cv, int byte);
void discardByte(Converter &cv, int byte);

// Which decoder is in use, for the loop and the stages to switch on.
enum class DecoderKind { NONE, EUC, SJIS, UTF8, UTF16 };
constexpr DecoderKind decoderKind(Decoder decoder) {
    return decoder == decodeEuc     ? DecoderKind::EUC
           : decoder == decodeSjis  ? DecoderKind::SJIS
           : decoder == decodeUtf8  ? DecoderKind::UTF8
           : decoder == decodeUtf16 ? DecoderKind::UTF16
                                    : DecoderKind::NONE;
}

// How the input code is settled (Converter::settle, and the argument of
// the changeInputCode slot).
enum class Settle { UNDECIDED = 0, DETECTED = 1, FORCED = -1 };

// The engine's answers to what the stages tell it (see "Losses" below and
// setInputCode): slots, so that no stage calls up into the engine.
struct EngineCalls {
    void (*changeInputCode)(Converter &cv, Settle settle, Decoder decoder) = nullptr;
    void (*confirmInputCode)(Converter &cv, Decoder decoder) = nullptr;
    void (*illFormedInput)(Converter &cv, int bytes, int after) = nullptr;
    void (*unwritable)(Converter &cv, int lead, int trail) = nullptr;
};

struct Pipeline {
    PairConsumer encoder = encodeJis; // chosen by the options
    PairConsumer charOut = unconnectedPair;
    Decoder decoder = unconnectedDecoder;        // changed only by setInputCode
    DecoderKind decoderKind = DecoderKind::NONE; // the kind of decoder
    PairConsumer widthNext = unconnectedPair;
    PairConsumer foldNext = unconnectedPair;
    PairConsumer lineEndNext = unconnectedPair;
    PairConsumer rotNext = unconnectedPair;
    PairConsumer kanaNext = unconnectedPair;
    PairConsumer mimeCharNext = unconnectedPair;
    PairConsumer getaNext = unconnectedPair;
    ByteSink putByte = stdPutByte;
    ByteSink mimeByteNext = stdPutByte;
    ByteSource getByte = stdGetByte;
    PushBack ungetByte = stdUngetByte;
    ByteSource repairGetNext = stdGetByte;
    PushBack repairUngetNext = stdUngetByte;
    ByteSource mimeGetNext = stdGetByte;
    PushBack mimeUngetNext = stdUngetByte;
    ByteSource mimeBufGetNext = stdGetByte;
    PushBack mimeBufUngetNext = stdUngetByte;
    ByteSource capGetNext = stdGetByte;
    PushBack capUngetNext = stdUngetByte;
    ByteSource urlGetNext = stdGetByte;
    PushBack urlUngetNext = stdUngetByte;
    ByteSource numcharGetNext = stdGetByte;
    PushBack numcharUngetNext = stdUngetByte;
    EngineCalls engine;

    // One push-back stack for the whole converter, shared by every stream.
    int pushBackStack[PUSH_BACK_LIMIT] = {};
    int pushBackDepth = 0;

    // The decoder whose code name setInputCode announced last (whole run).
    Decoder reportedDecoder = nullptr;
};

// The one way for a stage to change the decoder. settle: DETECTED the
// text settled the code, FORCED an option forces it, UNDECIDED (with a null
// decoder: the code in use proved wrong, detect again). Defined below the
// converter, as are the three loss notes and confirmInputCode.

// Takes the "nothing seen yet" mark off the detection record of decoder's
// code (no effect for a null decoder or one detection does not know), so
// that a code announced by the text itself wins over silent candidates.

// ---------------------------------------------------------------------------
// Losses. A decoder that drops ill-formed input bytes, and an encoder that
// drops a character its code cannot hold, say so here at the moment of the
// drop; the engine counts them per input (with the first position) and the
// front reports them.
//
// noteIllFormedInput: the bytes dropped are the `bytes` values read just
//   before the value last read, which broke the sequence and is read afresh
//   (DECODE_AGAIN, or a lead the loop hands on again); at the end of the
//   input, the last `bytes` values read. noteIllFormedBefore: the dropped
//   bytes are followed by `after` values read since (0: they end with the
//   value last read, as a lone UTF-16 surrogate does).
// noteUnwritable: lead/trail are the dropped character as the encoder
//   received it; the encoder has already counted it with advancePosition.
// ---------------------------------------------------------------------------

// Where the encoders stand in the text of the current input: the lines
// ended so far and the characters since the last line end, counted as the
// encoder receives them (the bulk lane counts what it writes the same way),
// and whether a NUL came from a byte code (a sign of binary input).
struct TextPosition {
    long long line = 0;
    long long column = 0;
    bool nulSeen = false;
};

// ---------------------------------------------------------------------------
// Shift states: the set the loop's last escape sequence designated, which
// the repair reads and the MIME decoder resets, the encoder's current
// designation, which the MIME encoder reads, and the bounds of an encoded
// word, which the MIME decoder marks for the loop.
// ---------------------------------------------------------------------------
struct LoopState {
    int inputShift = MODE_ASCII; // set designated by the last escape sequence
    int kanaShift = 0;           // 1 after shift-out, 2 after ESC ( I
    int outputMode = MODE_ASCII; // the encoder's current designation
    int wordMarks = 0;           // WORD_LABELLED, WORD_ENDED: set by the MIME decoder
};
// While a word's label names the decoder, its bytes are that code whatever
// detection would make of them.
constexpr int WORD_LABELLED = 1;
// The value just read is the first after an encoded word: nothing begun
// inside the word may take it.
constexpr int WORD_ENDED = 2;

// ---------------------------------------------------------------------------
// The converter: all state of one conversion run, from its options to its
// output. Any number may work at once, in any threads; nothing below the
// front keeps state of its own. The parts a folder keeps to itself are
// declared in that folder's header and reached through the pointers.
// ---------------------------------------------------------------------------
struct FilterState;
struct MimeDecodeState;
struct MimeEncodeState;
struct EngineState;
struct ConverterParts; // holds the four, in one allocation

struct Converter {
    const Options options;
    RunSettings run;
    Pipeline pipeline;
    LoopState loop;
    TextPosition position;
    ConverterParts *const parts;
    FilterState *const filters;
    MimeDecodeState *const mimeDecode;
    MimeEncodeState *const mimeEncode;
    EngineState *const engine;

    // Both defined by the engine, which knows every part. A new converter
    // is wired for its options and ready for its first input.
    explicit Converter(const Options &options);
    ~Converter();

  private:
    Converter(const Options &options, ConverterParts *parts);

  public:
    Converter(const Converter &) = delete;
    Converter &operator=(const Converter &) = delete;
};

// Every encoder calls this first for each character it is handed.
inline void advancePosition(Converter &cv, int lead, int trail) {
    TextPosition &t = cv.position;
    if (lead == LEAD_ASCII && static_cast<unsigned>(trail) <= static_cast<unsigned>(LF))
        [[unlikely]] {
        if (trail == LF) {
            ++t.line;
            t.column = 0;
            return;
        }
        if (trail == 0 && cv.pipeline.decoderKind != DecoderKind::UTF16) t.nulSeen = true;
    }
    ++t.column;
}

inline void setInputCode(Converter &cv, Settle settle, Decoder decoder) {
    cv.pipeline.engine.changeInputCode(cv, settle, decoder);
}
inline void confirmInputCode(Converter &cv, Decoder decoder) {
    cv.pipeline.engine.confirmInputCode(cv, decoder);
}
inline void noteIllFormedInput(Converter &cv, int bytes) {
    cv.pipeline.engine.illFormedInput(cv, bytes, -1);
}
inline void noteIllFormedBefore(Converter &cv, int bytes, int after) {
    cv.pipeline.engine.illFormedInput(cv, bytes, after);
}
inline void noteUnwritable(Converter &cv, int lead, int trail) {
    cv.pipeline.engine.unwritable(cv, lead, trail);
}

} // namespace ucv
