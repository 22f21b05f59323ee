// Encoding the output as MIME: with -M as mail header text, every stretch of
// non-ASCII characters with the ASCII words attached to it becoming an
// encoded word (RFC 2047) and long lines folded; with -MB and -MQ as a whole
// base64 or Q body (RFC 2045) in lines of 72. The byte sink learns from the
// encoder's outputMode whether a byte belongs to a non-ASCII character and
// which charset to name; the character stage in front of the encoder folds
// a word before a character that would carry it past the word room.
//
// Plain ASCII is held back (at most 61 bytes) until the next white space or
// character decides whether it is written as it is or joins a word. Deliberate
// limits of the folding: the word room is tested only before a non-ASCII
// character, so a line of kanji can end a few columns past 76 and a word
// with a long ASCII run inside reaches further; a plain line can reach 77.
//
// A word's label names the charset of its bytes: a character that the open
// word's charset cannot name (JIS X 0212 in an ISO-2022-JP word, anything
// but ASCII in a US-ASCII word) closes it and opens a word of its own. A
// fold takes the white space that stands there, and white space between two
// words goes into a word, so that a reader that unfolds the header gets the
// text back exactly.
#include <initializer_list>

#include "mime/mime.h"

namespace ucv {

namespace {

constexpr char BASE64_ALPHABET[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char HEX_DIGITS[] = "0123456789ABCDEF";
constexpr int NOTHING_HELD = -2;

bool isLineEnd(int byte) {
    return byte == CR || byte == LF;
}
bool isSpaceOrTab(int byte) {
    return byte == SP || byte == TAB;
}
bool isWhite(int byte) {
    return isSpaceOrTab(byte) || isLineEnd(byte);
}
// A plain byte: up to 0x7F, written while the encoder is in ASCII or
// Latin-1; every other byte belongs to a character.
bool isPlainByte(const Converter &cv, int byte) {
    const int mode = cv.loop.outputMode;
    return byte <= 0x7F && (mode == MODE_ASCII || mode == MODE_LATIN1);
}

// Whether a word's charset can hold a character byte written in mode: its
// own mode, and the ISO-2022-JP family's sets within the charsets that
// designate them. Plain ASCII goes into any word.
bool headerCarries(const MimeHeader &header, int mode) {
    if (&mimeHeaderForMode(mode) == &header) return true;
    const int own = header.outputMode;
    if (own == MODE_X0212) return mode == MODE_X0208 || mode == MODE_KANA;
    if (own == MODE_X0208 || own == MODE_KANA) return mode == MODE_X0208 || mode == MODE_KANA;
    return false;
}

// Every byte goes out here: a line end starts a new line, anything else
// takes a column.
void writeByte(Converter &cv, int byte) {
    cv.pipeline.mimeByteNext(cv, byte);
    MimeEncodeState &e = *cv.mimeEncode;
    if (isLineEnd(byte))
        e.mimeColumn = 0;
    else
        ++e.mimeColumn;
}

void writeText(Converter &cv, const char *text) {
    for (; *text != '\0'; ++text)
        writeByte(cv, static_cast<unsigned char>(*text));
}

void writeBase64(Converter &cv, int sextet) {
    writeByte(cv, static_cast<unsigned char>(BASE64_ALPHABET[sextet & 63]));
}

// --- the hold of plain bytes ---

int lastHeld(const MimeEncodeState &e) {
    return e.mimePendingCount > 0 ? e.mimePending[e.mimePendingCount - 1] : NOTHING_HELD;
}

void hold(MimeEncodeState &e, int byte) {
    e.mimePending[e.mimePendingCount++] = static_cast<unsigned char>(byte);
}

// Empties the hold into held; returns how many bytes it had.
int takeHeld(MimeEncodeState &e, unsigned char (&held)[64]) {
    int count = e.mimePendingCount;
    for (int i = 0; i < count; ++i)
        held[i] = e.mimePending[i];
    e.mimePendingCount = 0;
    return count;
}

void writeHeld(Converter &cv) {
    unsigned char held[64];
    int count = takeHeld(*cv.mimeEncode, held);
    for (int i = 0; i < count; ++i)
        writeByte(cv, held[i]);
}

bool holdHasPrintable(const MimeEncodeState &e) {
    for (int i = 0; i < e.mimePendingCount; ++i)
        if (isJisByte(e.mimePending[i])) return true;
    return false;
}

// --- encoded-word pieces ---

void mimeEncodeByte(Converter &cv, int byte) {
    MimeEncodeState &e = *cv.mimeEncode;
    int &state = cv.run.mimeEncodeMethod;
    switch (state) {
    case METHOD_Q:
        if (byte == SP) {
            writeByte(cv, '_');
        } else if (isLineEnd(byte) && cv.options.mimeEncode == MIME_ENCODE_BODY) {
            writeByte(cv, byte); // a body keeps its lines; a header word escapes them
        } else if (byte < SP || byte >= 0x7F || byte == '=' || byte == '?' || byte == '_') {
            writeByte(cv, '=');
            writeByte(cv, HEX_DIGITS[(byte >> 4) & 15]);
            writeByte(cv, HEX_DIGITS[byte & 15]);
        } else {
            writeByte(cv, byte);
        }
        break;
    case METHOD_B: // a group of three bytes becomes four characters
        e.mimeGroupByte = byte;
        writeBase64(cv, byte >> 2);
        state = 2;
        break;
    case 2:
        writeBase64(cv, (e.mimeGroupByte & 3) << 4 | byte >> 4);
        e.mimeGroupByte = byte;
        state = 1;
        break;
    case 1:
        writeBase64(cv, (e.mimeGroupByte & 15) << 2 | byte >> 6);
        writeBase64(cv, byte);
        state = METHOD_B;
        break;
    default: writeByte(cv, byte); break;
    }
}

void mimeCloseWord(Converter &cv) {
    writeByte(cv, '?');
    writeByte(cv, '=');
    cv.run.mimeEncodeMethod = 0;
}

// Pads an unfinished base64 group; then closes the word (-M) or, in a
// whole body, starts the next group.
void mimeFinishGroup(Converter &cv) {
    const MimeEncodeState &e = *cv.mimeEncode;
    int &state = cv.run.mimeEncodeMethod;
    if (state == 1) {
        writeBase64(cv, (e.mimeGroupByte & 15) << 2);
        writeByte(cv, '=');
    } else if (state == 2) {
        writeBase64(cv, (e.mimeGroupByte & 3) << 4);
        writeByte(cv, '=');
        writeByte(cv, '=');
    }
    if (state == 0) return;
    if (cv.options.mimeEncode != MIME_ENCODE_BODY)
        mimeCloseWord(cv);
    else if (state != METHOD_Q)
        state = METHOD_B;
}

void encodeHeaderByte(Converter &cv, int byte, bool plain);

// Writes the header of a word for mode, after the white space held before
// it (on a new line when the line is already long), and encodes the rest
// of the hold into the word.
void mimeOpenWord(Converter &cv, int mode) {
    MimeEncodeState &e = *cv.mimeEncode;
    const MimeHeader &header = mimeHeaderForMode(mode);
    cv.run.mimeEncodeMethod = header.method;
    e.openHeader = &header;
    e.wordMode = MODE_ASCII;
    unsigned char held[64];
    int count = takeHeld(e, held);
    int i = 0;
    bool newLine = false; // a line end in the white space before the word
    for (int k = 0; k < count && isWhite(held[k]); ++k)
        newLine = newLine || isLineEnd(held[k]);
    if (e.mimeColumn > MIME_OPEN_COLUMN && !newLine) {
        // The white space before the word becomes the fold's, so that
        // unfolding gives the text back; with none, the fold brings a space.
        writeByte(cv, LF);
        if (i < count && isSpaceOrTab(held[i]))
            writeByte(cv, held[i++]);
        else
            writeByte(cv, SP);
    }
    while (i < count && isWhite(held[i]))
        writeByte(cv, held[i++]);
    writeText(cv, header.text);
    // Judged again now: a control byte held before a katakana is part of the
    // character's Q word, not a white byte that would close it.
    while (i < count) {
        const int byte = held[i++];
        encodeHeaderByte(cv, byte, isPlainByte(cv, byte));
    }
}

// --- -M: header text ---

void encodeOutsideWord(Converter &cv, int byte, bool plain, int last) {
    MimeEncodeState &e = *cv.mimeEncode;
    if (plain && isWhite(byte)) {
        writeHeld(cv);
        // Only now: the held word belongs to the line that this break ends.
        if (isLineEnd(byte)) e.mimeColumn = 0;
        hold(e, byte);
        return;
    }
    if (plain) {
        // A held line end (left by a word it closed) starts the new line itself.
        const bool heldLineEnd = e.mimePendingCount > 0 && isLineEnd(e.mimePending[0]);
        if (e.mimeColumn > 1 && e.mimeColumn + e.mimePendingCount > MIME_LINE_LIMIT &&
            !heldLineEnd) {
            writeByte(cv, LF);
            if (e.mimePendingCount == 0 || !isWhite(e.mimePending[0])) writeByte(cv, SP);
        }
        hold(e, byte);
        if (e.mimePendingCount > MIME_PENDING_LIMIT) mimeOpenWord(cv, cv.loop.outputMode);
        return;
    }
    if (isLineEnd(last)) {
        writeHeld(cv);
        e.mimeColumn = 0;
    } else if (last == SP) {
        // The held word stays plain; the space before the character opens the word.
        --e.mimePendingCount;
        writeHeld(cv);
        hold(e, SP);
    }
    mimeOpenWord(cv, cv.loop.outputMode);
    mimeEncodeByte(cv, byte);
}

// Closes the word because the character byte after it needs another
// charset. An ISO-2022-JP word returns to ASCII first, as every word of it
// must end; the space between the two words is no text, readers drop it.
void switchWord(Converter &cv) {
    MimeEncodeState &e = *cv.mimeEncode;
    const int own = e.openHeader->outputMode;
    const bool jisWord = own == MODE_X0208 || own == MODE_KANA || own == MODE_X0212;
    if (jisWord && e.wordMode != MODE_ASCII && e.wordMode != MODE_LATIN1) {
        for (int b : {ESC, int{'('}, int{cv.options.asciiIntro}})
            mimeEncodeByte(cv, b);
    }
    mimeFinishGroup(cv);
    hold(e, SP);
    mimeOpenWord(cv, cv.loop.outputMode);
}

// Closes the word before a line end that the hold begins with: the line
// end and what follows it go on outside a word, as header text does, so an
// ASCII word on the new line still joins a character attached to it.
void closeBeforeLine(Converter &cv, const unsigned char *held, int count, int byte, bool plain) {
    mimeFinishGroup(cv);
    for (int i = 0; i < count; ++i)
        encodeHeaderByte(cv, held[i], true);
    encodeHeaderByte(cv, byte, plain);
}

// Feeds the hold into the word up to a line end; a line end closes the word.
void finishInWord(Converter &cv, int byte, bool plain) {
    MimeEncodeState &e = *cv.mimeEncode;
    unsigned char held[64];
    int count = takeHeld(e, held);
    int i = 0;
    while (i < count && !isLineEnd(held[i]))
        mimeEncodeByte(cv, held[i++]);
    if (i < count) {
        closeBeforeLine(cv, held + i, count - i, byte, plain);
        return;
    }
    if (!plain && e.openHeader && !headerCarries(*e.openHeader, cv.loop.outputMode)) {
        // (-MB or -MQ given before -M leaves a word state with no header.)
        switchWord(cv);
    }
    mimeEncodeByte(cv, byte);
}

void feedHeldIntoWord(Converter &cv) {
    unsigned char held[64];
    int count = takeHeld(*cv.mimeEncode, held);
    for (int i = 0; i < count; ++i)
        mimeEncodeByte(cv, held[i]);
}

// Inside a word, base64 or Q.
void encodeInWord(Converter &cv, int byte, bool plain, int last) {
    MimeEncodeState &e = *cv.mimeEncode;
    if (!plain) {
        finishInWord(cv, byte, false);
        return;
    }
    if (isLineEnd(last)) {
        if (isSpaceOrTab(byte)) {
            feedHeldIntoWord(cv); // a folded line: the break stays inside the word
        } else if (!isLineEnd(byte)) {
            unsigned char held[64];
            const int count = takeHeld(e, held);
            closeBeforeLine(cv, held, count, byte, true);
            return;
        }
    }
    if (isWhite(byte)) {
        if (holdHasPrintable(e)) {
            mimeFinishGroup(cv);
            writeHeld(cv);
        }
        hold(e, byte);
        // White space written between two words would be dropped by every
        // reader: a long run of it goes into the word.
        if (e.mimePendingCount > MIME_PENDING_LIMIT) feedHeldIntoWord(cv);
        return;
    }
    if (e.mimePendingCount > 0 && byte > SP && byte != '=') {
        hold(e, byte);
        if (e.mimePendingCount > MIME_PENDING_LIMIT) feedHeldIntoWord(cv);
        return;
    }
    finishInWord(cv, byte, true);
}

void endHeaderInput(Converter &cv, int last) {
    const MimeEncodeState &e = *cv.mimeEncode;
    if (cv.run.mimeEncodeMethod != 0 && isLineEnd(last) && !e.folding) {
        // The line end after the last character belongs after the word.
        mimeFinishGroup(cv);
        writeHeld(cv);
    } else {
        feedHeldIntoWord(cv); // outside a word this writes them as they are
        mimeFinishGroup(cv);
    }
    if (!e.folding) cv.pipeline.mimeByteNext(cv, END_OF_INPUT);
}

void encodeHeaderByte(Converter &cv, int byte, bool plain) {
    MimeEncodeState &e = *cv.mimeEncode;
    const int last = lastHeld(e);
    if (byte == END_OF_INPUT) {
        endHeaderInput(cv, last);
        return;
    }
    if (cv.run.mimeEncodeMethod == 0)
        encodeOutsideWord(cv, byte, plain, last);
    else
        encodeInWord(cv, byte, plain, last);
    e.wordMode = plain ? MODE_ASCII : cv.loop.outputMode;
}

// --- -MB, -MQ: a whole body ---

void encodeBodyByte(Converter &cv, int byte) {
    MimeEncodeState &e = *cv.mimeEncode;
    if (cv.run.mimeEncodeMethod == METHOD_Q) {
        if (e.mimeColumn > MIME_BODY_COLUMN) {
            if (!isLineEnd(byte)) {
                writeByte(cv, '='); // soft line break; the end of input gets one too
                writeByte(cv, LF);
            }
            e.mimeColumn = 0;
        }
        if (byte != END_OF_INPUT) mimeEncodeByte(cv, byte);
    } else {
        // The column passes 71 only at a group boundary: lines of 72.
        if (e.mimeColumn > MIME_BODY_COLUMN) {
            mimeFinishGroup(cv);
            writeByte(cv, LF);
        }
        if (byte == END_OF_INPUT)
            mimeFinishGroup(cv);
        else
            mimeEncodeByte(cv, byte);
    }
    if (byte == END_OF_INPUT) cv.pipeline.mimeByteNext(cv, END_OF_INPUT);
}

// Closes the open word and starts a new line before a character that would
// carry the word past its room. A code point the tables do not map is a
// character too; the end of input is not.
void mimeFoldBeforeChar(Converter &cv, int lead, int trail) {
    MimeEncodeState &e = *cv.mimeEncode;
    bool character = lead == LEAD_ASCII ? hasUcsFlag(trail) && (trail & (UCS_FLAG - 1)) >= 0x80
                                        : lead != END_OF_INPUT;
    if (cv.run.mimeEncodeMethod == 0 || !character) return;
    if ((e.mimePendingCount / 3) * 4 + e.mimeColumn <= MIME_WORD_ROOM) return;
    e.folding = true;
    cv.pipeline.mimeCharNext(cv, END_OF_INPUT,
                             0); // the encoder shifts back; the sink closes the word
    e.folding = false;
    cv.pipeline.mimeCharNext(cv, LEAD_ASCII, LF);
    cv.pipeline.mimeCharNext(cv, LEAD_ASCII, SP);
}

} // namespace

void mimeEncodeCharFilter(Converter &cv, int lead, int trail) {
    mimeFoldBeforeChar(cv, lead, trail);
    cv.pipeline.mimeCharNext(cv, lead, trail);
}

void mimeEncodePutByte(Converter &cv, int byte) {
    if (cv.options.mimeEncode == MIME_ENCODE_BODY) {
        encodeBodyByte(cv, byte);
        return;
    }
    encodeHeaderByte(cv, byte, isPlainByte(cv, byte));
}

} // namespace ucv
