// The vocabulary every stage speaks: characters as lead/trail pairs, the
// mode constants, the byte-class helpers, the settings record, the stage
// kinds with their contract, the slots that connect them and the shift
// states that the loop, the encoders and the stages watching them share.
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

// Values of Settings::inputMode; 0 means "detect the input code".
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
using PairConsumer = void (*)(int lead, int trail);
using Decoder = int (*)(int c1, int c2, int c3);
using ByteSource = int (*)(std::FILE *stream);
using PushBack = int (*)(int value, std::FILE *stream);
using ByteSink = void (*)(int byte);

constexpr int PUSH_BACK_REFUSED = -2;
constexpr int DECODE_AGAIN = 1;
constexpr int DECODE_CARRY = 0x100; // above every byte and lead value

// ---------------------------------------------------------------------------
// Settings: filled by the option parser before the first input, then read
// (utfBom, utf16InOrder, mimeFixed, mimeDecodeMethod and mimeEncodeMethod
// are also moved by their stages while they work).
// ---------------------------------------------------------------------------
struct Settings {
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
    int utfBom = 0; // 2: a byte-order mark is still to be written
    int utf16OutLittle = 0;
    int utf16InOrder = INPUT_UTF16BE;
    int cp932Input = 1;
    int cp932Inverse = 1;
    int msUcsMap = 0;
    int x0212Enabled = 0;
    unsigned char prefixTable[256] = {}; // escape byte written before a Shift_JIS trail byte
    int mimeDecode = 8;                  // 0 off, 1 non-strict, 8 strict
    int mimeFixed = 0;
    int mimeDecodeMethod = 0;
    int mimeEncode = 0;
    int mimeEncodeMethod = 0;
    int brokenInput = 0; // bit set
    int capInput = 0;
    int urlInput = 0;
    int numcharInput = 0;
    int lineEnd = 0; // 0 none, 1 CR LF, 10 LF, 13 CR
    int foldEnabled = 0;
    int foldKeepNewlines = 0;
    int foldWidth = 0;
    int foldMargin = 10;
    int rotate = 0;
    int kanaCase = 0;  // bit set
    int alphaMode = 0; // bit set
    int x0201Mode = 1;
    int iso2022Only = 0;
};
extern Settings settings;

// ---------------------------------------------------------------------------
// Stage slots. The engine rebuilds both chains for every input; a stage is
// put in place by saving the slot's value in its own next slot and taking
// the slot over. The defaults below are the engine's own stages.
// ---------------------------------------------------------------------------
constexpr int PUSH_BACK_LIMIT = 256;

void encodeJis(int lead, int trail); // the default encoder
// The input decoders, named here because stages choose among them (a MIME
// header names its charset's decoder); each lives with its code set.
int decodeEuc(int c1, int c2, int c3);
int decodeSjis(int c1, int c2, int c3);
int decodeUtf8(int c1, int c2, int c3);
int decodeUtf16(int c1, int c2, int c3);
void unconnectedPair(int lead, int trail);
int unconnectedDecoder(int c1, int c2, int c3);
int stdGetByte(std::FILE *stream);
int stdUngetByte(int value, std::FILE *stream);
void stdPutByte(int byte);
void discardByte(int byte);

struct Pipeline {
    PairConsumer encoder = encodeJis; // chosen by the options
    PairConsumer charOut = unconnectedPair;
    Decoder decoder = unconnectedDecoder;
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

    // One push-back stack for the whole process, shared by every stream.
    int pushBackStack[PUSH_BACK_LIMIT] = {};
    int pushBackDepth = 0;

    // The decoder whose code name setInputCode announced last (whole run).
    Decoder reportedDecoder = nullptr;
};
extern Pipeline pipeline;

// The one way to change the decoder. settle: 1 detection settled the code,
// -1 an option forces it, 0 undecided (with a null decoder: the code in use
// proved wrong, detect again).
void setInputCode(int settle, Decoder decoder);

// Takes the "nothing seen yet" mark off the detection record of decoder's
// code (no effect for a null decoder or one detection does not know), so
// that a code announced by the text itself wins over silent candidates.
void confirmInputCode(Decoder decoder);

// ---------------------------------------------------------------------------
// Losses. A decoder that drops ill-formed input bytes, and an encoder that
// drops a character its code cannot hold, say so here at the moment of the
// drop; the engine counts them per input (with the first position) and the
// front reports them. lead/trail are the dropped character as the encoder
// received it.
// ---------------------------------------------------------------------------
void noteIllFormedInput(int bytes);
void noteUnwritable(int lead, int trail);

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
extern LoopState loopState;

} // namespace ucv
