// Recognising an encoded-word header (RFC 2047) after the decoding loop has
// read "=?". Strict recognition accepts only the headers of the table and
// the other labels known for their charsets, in any letter case, and reads
// a base64 word ahead to its "?=" so that a damaged word comes out as it
// came in. Loose recognition accepts any charset name of up to 16
// characters; one the table or the other labels know chooses the decoder
// as in strict recognition, any other leaves the decoder alone.
#include "mime/mime.h"

namespace ucv {

namespace {

constexpr int LOOSE_BUDGET = 20; // bytes counted from "=?" to the method's "?"

int upperCase(int ch) {
    return inRange(ch, 'a', 'z') ? ch - ('a' - 'A') : ch;
}

// The headers recognised: the table's, then the other labels.
constexpr int RECOGNISED_COUNT = MIME_HEADER_COUNT + MIME_LABEL_COUNT;
const MimeHeader &recognisedHeader(int row) {
    return row < MIME_HEADER_COUNT ? mimeHeaderTable[row] : mimeLabelTable[row - MIME_HEADER_COUNT];
}

// The header character of row at position i, 0 past its end.
int headerChar(int row, int i) {
    return static_cast<unsigned char>(recognisedHeader(row).text[i]);
}

// The first row after row whose header agrees with it at positions 2 to
// i - 1 and has ch at i; -1 when there is none.
int nextCandidate(int row, int i, int ch) {
    for (int other = row + 1; other < RECOGNISED_COUNT; ++other) {
        bool same = true;
        for (int k = 2; k < i && same; ++k)
            same = headerChar(other, k) == headerChar(row, k);
        if (same && headerChar(other, i) != 0 && headerChar(other, i) == ch) return other;
    }
    return -1;
}

// A word's label names its charset: its decoder becomes the current one
// (unless an option forces the input code), detection leaves the word's
// bytes alone, and that code goes ahead of candidates that saw nothing.
void takeLabel(Converter &cv, const MimeHeader &header) {
    setInputCode(cv, Settle::UNDECIDED, header.decoder);
    confirmInputCode(cv, header.decoder);
    cv.loop.wordMarks = header.decoder ? WORD_LABELLED : 0;
}

// The row whose charset is the length bytes of name, in any letter case.
const MimeHeader *headerForCharset(const int *name, int length) {
    for (int row = 0; row < RECOGNISED_COUNT; ++row) {
        const MimeHeader &header = recognisedHeader(row);
        const char *text = header.text + 2; // after "=?"
        int k = 0;
        while (k < length && text[k] != '?' && upperCase(name[k]) == text[k])
            ++k;
        if (k == length && text[k] == '?') return &header;
    }
    return nullptr;
}

bool isBase64Text(int ch) {
    return inRange(ch, 'A', 'Z') || inRange(ch, 'a', 'z') || inRange(ch, '0', '9') || ch == '+' ||
           ch == '/' || ch == '=' || ch == '?';
}

bool isCharsetChar(int ch) {
    return inRange(ch, 'A', 'Z') || inRange(ch, 'a', 'z') || inRange(ch, '0', '9') || ch == '-' ||
           ch == '_' || ch == ' ' || ch == '\r' || ch == '\n';
}

// Reads a strict base64 word ahead into the ring, header first. A word that
// reaches its "?=" with nothing but base64 text is then decoded from the
// ring; anything else (another byte, the end of input, a word longer than
// the ring) is delivered unchanged by mimeGetByte.
int mimePrescanBase64(Converter &cv, std::FILE *stream, const int *header, int length) {
    MimeDecodeState &d = *cv.mimeDecode;
    d.mimeScanRead = d.mimeRingWrite = d.mimeRingRead;
    for (int k = 0; k < length; ++k)
        mimeRingCell(d, d.mimeScanRead++) = header[k];
    const unsigned textStart = d.mimeScanRead;

    for (;;) {
        int ch = cv.pipeline.getByte(cv, stream);
        if (ch == END_OF_INPUT) break;
        if (d.mimeScanRead - d.mimeRingRead == MIME_RING_SIZE) {
            cv.pipeline.ungetByte(cv, ch, stream); // no room: the chain keeps it
            break;
        }
        // The "?" of "?=" must belong to the text: the header's own last
        // "?" followed by "=" is no word.
        bool afterQuestion =
            d.mimeScanRead != textStart && mimeRingCell(d, d.mimeScanRead - 1) == '?';
        mimeRingCell(d, d.mimeScanRead++) = ch;
        if (ch == '=' && afterQuestion) {
            d.mimeScanEnd = d.mimeScanRead;
            d.mimeScanRead = textStart;
            mimeInstallHooks(cv);
            return 1;
        }
        if (!isBase64Text(ch)) break;
    }
    d.mimeRingWrite = d.mimeScanRead;
    cv.run.mimeDecodeMethod = 1;
    cv.loop.wordMarks = 0; // the word comes out as it came: its bytes are text
    mimeInstallHooks(cv);
    return 1;
}

} // namespace

int mimeBeginStrict(Converter &cv, std::FILE *stream) {
    RunSettings &run = cv.run;
    run.mimeDecodeMethod = 0;
    int kept[MIME_HEADER_MAX + 1] = {'=', '?'};
    int i = 2;
    int row = 0;
    while (headerChar(row, i) != 0) {
        int ch = cv.pipeline.getByte(cv, stream);
        kept[i] = ch;
        int upper = upperCase(ch);
        if (headerChar(row, i) != upper) {
            row = nextCandidate(row, i, upper);
            if (row < 0) {
                // Not a header of the table: what was read comes out as it
                // was, and the byte that broke the match is read again.
                if (ch != END_OF_INPUT) cv.pipeline.ungetByte(cv, ch, stream);
                for (int k = 0; k < i; ++k)
                    cv.pipeline.charOut(cv, LEAD_ASCII, kept[k]);
                return ch;
            }
        }
        ++i;
    }

    const MimeHeader &header = recognisedHeader(row);
    run.mimeDecodeMethod = header.method;
    takeLabel(cv, header);
    // Under -u a base64 word is not read ahead: its text is decoded as it
    // arrives.
    MimeDecodeState &d = *cv.mimeDecode;
    d.prescanned = header.method == METHOD_B && cv.options.unbuffered == 0;
    if (d.prescanned) return mimePrescanBase64(cv, stream, kept, i);
    mimeInstallHooks(cv);
    return kept[i - 1];
}

int mimeBeginLoose(Converter &cv, std::FILE *stream) {
    MimeDecodeState &d = *cv.mimeDecode;
    const unsigned start = d.mimeRingWrite;
    mimeRingPut(d, '=');
    mimeRingPut(d, '?');
    int count = 2;
    int method = 0;
    int ch = 0;
    int charset[LOOSE_BUDGET] = {};
    int charsetLength = 0;
    for (;;) {
        ch = cv.pipeline.getByte(cv, stream);
        if (ch == END_OF_INPUT) break;
        mimeRingPut(d, ch);
        if (isCharsetChar(ch)) {
            charset[charsetLength++] = ch;
            if (++count < LOOSE_BUDGET) continue;
            break;
        }
        if (ch == '=') {
            // Perhaps the next word's "=?": the loop reads it again.
            cv.pipeline.ungetByte(cv, ch, stream);
            --d.mimeRingWrite;
            break;
        }
        if (ch != '?') break;
        ch = cv.pipeline.getByte(cv, stream);
        if (ch == END_OF_INPUT) break;
        mimeRingPut(d, ch);
        if (++count >= LOOSE_BUDGET) break;
        int letter = upperCase(ch);
        if (letter != METHOD_B && letter != METHOD_Q) break;
        ch = cv.pipeline.getByte(cv, stream);
        if (ch == END_OF_INPUT) break;
        mimeRingPut(d, ch);
        // A charset of 16 characters uses up the budget here; it still
        // needs its "?" like any shorter one.
        if (ch == '?') method = letter;
        break;
    }
    mimeInstallHooks(cv);
    if (method != 0) {
        cv.run.mimeDecodeMethod = method;
        // A charset the table knows is read as that code, whatever the
        // words before this one were; any other leaves the decoder alone.
        if (const MimeHeader *header = headerForCharset(charset, charsetLength))
            takeLabel(cv, *header);
        d.mimeRingWrite = start; // the header is not delivered
        return ch;
    }
    cv.run.mimeDecodeMethod = 1;
    return ch == END_OF_INPUT ? 0 : ch;
}

} // namespace ucv
