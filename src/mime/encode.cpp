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

MimeEncodeState mimeEncodeState;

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
bool isPlainByte(int byte) {
    const int mode = loopState.outputMode;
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
void writeByte(int byte) {
    pipeline.mimeByteNext(byte);
    if (isLineEnd(byte))
        mimeEncodeState.mimeColumn = 0;
    else
        ++mimeEncodeState.mimeColumn;
}

void writeText(const char *text) {
    for (; *text != '\0'; ++text)
        writeByte(static_cast<unsigned char>(*text));
}

void writeBase64(int sextet) {
    writeByte(static_cast<unsigned char>(BASE64_ALPHABET[sextet & 63]));
}

// --- the hold of plain bytes ---

int lastHeld() {
    const MimeEncodeState &e = mimeEncodeState;
    return e.mimePendingCount > 0 ? e.mimePending[e.mimePendingCount - 1] : NOTHING_HELD;
}

void hold(int byte) {
    MimeEncodeState &e = mimeEncodeState;
    e.mimePending[e.mimePendingCount++] = static_cast<unsigned char>(byte);
}

// Empties the hold into held; returns how many bytes it had.
int takeHeld(unsigned char (&held)[64]) {
    MimeEncodeState &e = mimeEncodeState;
    int count = e.mimePendingCount;
    for (int i = 0; i < count; ++i)
        held[i] = e.mimePending[i];
    e.mimePendingCount = 0;
    return count;
}

void writeHeld() {
    unsigned char held[64];
    int count = takeHeld(held);
    for (int i = 0; i < count; ++i)
        writeByte(held[i]);
}

bool holdHasPrintable() {
    const MimeEncodeState &e = mimeEncodeState;
    for (int i = 0; i < e.mimePendingCount; ++i)
        if (isJisByte(e.mimePending[i])) return true;
    return false;
}

// --- encoded-word pieces ---

void mimeEncodeByte(int byte) {
    MimeEncodeState &e = mimeEncodeState;
    int &state = settings.mimeEncodeMethod;
    switch (state) {
    case METHOD_Q:
        if (byte == SP) {
            writeByte('_');
        } else if (isLineEnd(byte) && settings.mimeEncode == 7) {
            writeByte(byte); // a body keeps its lines; a header word escapes them
        } else if (byte < SP || byte >= 0x7F || byte == '=' || byte == '?' || byte == '_') {
            writeByte('=');
            writeByte(HEX_DIGITS[(byte >> 4) & 15]);
            writeByte(HEX_DIGITS[byte & 15]);
        } else {
            writeByte(byte);
        }
        break;
    case METHOD_B: // a group of three bytes becomes four characters
        e.mimeGroupByte = byte;
        writeBase64(byte >> 2);
        state = 2;
        break;
    case 2:
        writeBase64((e.mimeGroupByte & 3) << 4 | byte >> 4);
        e.mimeGroupByte = byte;
        state = 1;
        break;
    case 1:
        writeBase64((e.mimeGroupByte & 15) << 2 | byte >> 6);
        writeBase64(byte);
        state = METHOD_B;
        break;
    default: writeByte(byte); break;
    }
}

void mimeCloseWord() {
    writeByte('?');
    writeByte('=');
    settings.mimeEncodeMethod = 0;
}

// Pads an unfinished base64 group; then closes the word (-M) or, in a
// whole body, starts the next group.
void mimeFinishGroup() {
    const MimeEncodeState &e = mimeEncodeState;
    int &state = settings.mimeEncodeMethod;
    if (state == 1) {
        writeBase64((e.mimeGroupByte & 15) << 2);
        writeByte('=');
    } else if (state == 2) {
        writeBase64((e.mimeGroupByte & 3) << 4);
        writeByte('=');
        writeByte('=');
    }
    if (state == 0) return;
    if (settings.mimeEncode != 7)
        mimeCloseWord();
    else if (state != METHOD_Q)
        state = METHOD_B;
}

void encodeHeaderByte(int byte, bool plain);

// Writes the header of a word for mode, after the white space held before
// it (on a new line when the line is already long), and encodes the rest
// of the hold into the word.
void mimeOpenWord(int mode) {
    MimeEncodeState &e = mimeEncodeState;
    const MimeHeader &header = mimeHeaderForMode(mode);
    settings.mimeEncodeMethod = header.method;
    e.openHeader = &header;
    e.wordMode = MODE_ASCII;
    unsigned char held[64];
    int count = takeHeld(held);
    int i = 0;
    bool newLine = false; // a line end in the white space before the word
    for (int k = 0; k < count && isWhite(held[k]); ++k)
        newLine = newLine || isLineEnd(held[k]);
    if (e.mimeColumn > MIME_OPEN_COLUMN && !newLine) {
        // The white space before the word becomes the fold's, so that
        // unfolding gives the text back; with none, the fold brings a space.
        writeByte(LF);
        if (i < count && isSpaceOrTab(held[i]))
            writeByte(held[i++]);
        else
            writeByte(SP);
    }
    while (i < count && isWhite(held[i]))
        writeByte(held[i++]);
    writeText(header.text);
    // Judged again now: a control byte held before a katakana is part of the
    // character's Q word, not a white byte that would close it.
    while (i < count) {
        const int byte = held[i++];
        encodeHeaderByte(byte, isPlainByte(byte));
    }
}

// --- -M: header text ---

void encodeOutsideWord(int byte, bool plain, int last) {
    MimeEncodeState &e = mimeEncodeState;
    if (plain && isWhite(byte)) {
        writeHeld();
        // Only now: the held word belongs to the line that this break ends.
        if (isLineEnd(byte)) e.mimeColumn = 0;
        hold(byte);
        return;
    }
    if (plain) {
        // A held line end (left by a word it closed) starts the new line itself.
        const bool heldLineEnd = e.mimePendingCount > 0 && isLineEnd(e.mimePending[0]);
        if (e.mimeColumn > 1 && e.mimeColumn + e.mimePendingCount > MIME_LINE_LIMIT &&
            !heldLineEnd) {
            writeByte(LF);
            if (e.mimePendingCount == 0 || !isWhite(e.mimePending[0])) writeByte(SP);
        }
        hold(byte);
        if (e.mimePendingCount > MIME_PENDING_LIMIT) mimeOpenWord(loopState.outputMode);
        return;
    }
    if (isLineEnd(last)) {
        writeHeld();
        e.mimeColumn = 0;
    } else if (last == SP) {
        // The held word stays plain; the space before the character opens the word.
        --e.mimePendingCount;
        writeHeld();
        hold(SP);
    }
    mimeOpenWord(loopState.outputMode);
    mimeEncodeByte(byte);
}

// Closes the word because the character byte after it needs another
// charset. An ISO-2022-JP word returns to ASCII first, as every word of it
// must end; the space between the two words is no text, readers drop it.
void switchWord() {
    const MimeEncodeState &e = mimeEncodeState;
    const int own = e.openHeader->outputMode;
    const bool jisWord = own == MODE_X0208 || own == MODE_KANA || own == MODE_X0212;
    if (jisWord && e.wordMode != MODE_ASCII && e.wordMode != MODE_LATIN1) {
        for (int b : {ESC, int{'('}, int{settings.asciiIntro}})
            mimeEncodeByte(b);
    }
    mimeFinishGroup();
    hold(SP);
    mimeOpenWord(loopState.outputMode);
}

// Closes the word before a line end that the hold begins with: the line
// end and what follows it go on outside a word, as header text does, so an
// ASCII word on the new line still joins a character attached to it.
void closeBeforeLine(const unsigned char *held, int count, int byte, bool plain) {
    mimeFinishGroup();
    for (int i = 0; i < count; ++i)
        encodeHeaderByte(held[i], true);
    encodeHeaderByte(byte, plain);
}

// Feeds the hold into the word up to a line end; a line end closes the word.
void finishInWord(int byte, bool plain) {
    unsigned char held[64];
    int count = takeHeld(held);
    int i = 0;
    while (i < count && !isLineEnd(held[i]))
        mimeEncodeByte(held[i++]);
    if (i < count) {
        closeBeforeLine(held + i, count - i, byte, plain);
        return;
    }
    if (!plain && mimeEncodeState.openHeader &&
        !headerCarries(*mimeEncodeState.openHeader, loopState.outputMode)) {
        // (-MB or -MQ given before -M leaves a word state with no header.)
        switchWord();
    }
    mimeEncodeByte(byte);
}

void feedHeldIntoWord() {
    unsigned char held[64];
    int count = takeHeld(held);
    for (int i = 0; i < count; ++i)
        mimeEncodeByte(held[i]);
}

// Inside a word, base64 or Q.
void encodeInWord(int byte, bool plain, int last) {
    MimeEncodeState &e = mimeEncodeState;
    if (!plain) {
        finishInWord(byte, false);
        return;
    }
    if (isLineEnd(last)) {
        if (isSpaceOrTab(byte)) {
            feedHeldIntoWord(); // a folded line: the break stays inside the word
        } else if (!isLineEnd(byte)) {
            unsigned char held[64];
            const int count = takeHeld(held);
            closeBeforeLine(held, count, byte, true);
            return;
        }
    }
    if (isWhite(byte)) {
        if (holdHasPrintable()) {
            mimeFinishGroup();
            writeHeld();
        }
        hold(byte);
        // White space written between two words would be dropped by every
        // reader: a long run of it goes into the word.
        if (e.mimePendingCount > MIME_PENDING_LIMIT) feedHeldIntoWord();
        return;
    }
    if (e.mimePendingCount > 0 && byte > SP && byte != '=') {
        hold(byte);
        if (e.mimePendingCount > MIME_PENDING_LIMIT) feedHeldIntoWord();
        return;
    }
    finishInWord(byte, true);
}

void endHeaderInput(int last) {
    MimeEncodeState &e = mimeEncodeState;
    if (settings.mimeEncodeMethod != 0 && isLineEnd(last) && !e.folding) {
        // The line end after the last character belongs after the word.
        mimeFinishGroup();
        writeHeld();
    } else {
        feedHeldIntoWord(); // outside a word this writes them as they are
        mimeFinishGroup();
    }
    if (!e.folding) pipeline.mimeByteNext(END_OF_INPUT);
}

void encodeHeaderByte(int byte, bool plain) {
    const int last = lastHeld();
    if (byte == END_OF_INPUT) {
        endHeaderInput(last);
        return;
    }
    if (settings.mimeEncodeMethod == 0)
        encodeOutsideWord(byte, plain, last);
    else
        encodeInWord(byte, plain, last);
    mimeEncodeState.wordMode = plain ? MODE_ASCII : loopState.outputMode;
}

// --- -MB, -MQ: a whole body ---

void encodeBodyByte(int byte) {
    MimeEncodeState &e = mimeEncodeState;
    if (settings.mimeEncodeMethod == METHOD_Q) {
        if (e.mimeColumn > MIME_BODY_COLUMN) {
            if (!isLineEnd(byte)) {
                writeByte('='); // soft line break; the end of input gets one too
                writeByte(LF);
            }
            e.mimeColumn = 0;
        }
        if (byte != END_OF_INPUT) mimeEncodeByte(byte);
    } else {
        // The column passes 71 only at a group boundary: lines of 72.
        if (e.mimeColumn > MIME_BODY_COLUMN) {
            mimeFinishGroup();
            writeByte(LF);
        }
        if (byte == END_OF_INPUT)
            mimeFinishGroup();
        else
            mimeEncodeByte(byte);
    }
    if (byte == END_OF_INPUT) pipeline.mimeByteNext(END_OF_INPUT);
}

// Closes the open word and starts a new line before a character that would
// carry the word past its room. A code point the tables do not map is a
// character too; the end of input is not.
void mimeFoldBeforeChar(int lead, int trail) {
    MimeEncodeState &e = mimeEncodeState;
    bool character = lead == LEAD_ASCII ? hasUcsFlag(trail) && (trail & (UCS_FLAG - 1)) >= 0x80
                                        : lead != END_OF_INPUT;
    if (settings.mimeEncodeMethod == 0 || !character) return;
    if ((e.mimePendingCount / 3) * 4 + e.mimeColumn <= MIME_WORD_ROOM) return;
    e.folding = true;
    pipeline.mimeCharNext(END_OF_INPUT, 0); // the encoder shifts back; the sink closes the word
    e.folding = false;
    pipeline.mimeCharNext(LEAD_ASCII, LF);
    pipeline.mimeCharNext(LEAD_ASCII, SP);
}

} // namespace

void mimeEncodeCharFilter(int lead, int trail) {
    mimeFoldBeforeChar(lead, trail);
    pipeline.mimeCharNext(lead, trail);
}

void mimeEncodePutByte(int byte) {
    if (settings.mimeEncode == 7) {
        encodeBodyByte(byte);
        return;
    }
    encodeHeaderByte(byte, isPlainByte(byte));
}

} // namespace ucv
