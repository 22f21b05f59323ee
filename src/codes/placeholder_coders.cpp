// Placeholder until the Shift_JIS and UTF coders exist. Decoders hand the
// bytes on as they came; encoders for code sets not built yet write nothing.
#include "codes/codes.h"
#include "engine/engine.h"

namespace ucv {

int sjisToJis(int s1, int s2, int *outLead, int *outTrail) {
    // Each lead byte covers two rows, and this gives the odd one: 0xE0 0x40 yields 2*0xE0-0x161 =
    // 0x5F, cell 0x40-0x1F = 0x21.
    int j1 = s1 <= 0x9F ? 2 * s1 - 0xE1 : 2 * s1 - 0x161;
    int j2;
    if (s2 >= 0x9F) {
        j2 = s2 - 0x7E;
        ++j1;
    } else {
        // Trail 0x7F is a gap: 0x7E gives cell 0x5F and 0x80 gives 0x60.
        j2 = s2 <= 0x7F ? s2 - 0x1F : s2 - 0x20;
    }
    if (outLead) *outLead = j1;
    if (outTrail) *outTrail = j2;
    return 0;
}

int jisToSjis(int lead, int trail, int *outS1, int *outS2) {
    // Nonzero means no Shift_JIS code, and the outputs stay unwritten.
    if (isX0212Lead(lead)) return 1;
    int j1 = lead;
    // An odd row and the even row after it share a lead byte: 0x5F and 0x60 both give 0x2F+0xB1 =
    // 0xE0.
    if (outS1) *outS1 = ((j1 - 1) >> 1) + (j1 <= 0x5E ? 0x71 : 0xB1);
    if (outS2) *outS2 = (j1 & 1) ? (trail < 0x60 ? trail + 0x1F : trail + 0x20) : trail + 0x7E;
    return 0;
}

int userAreaRow(int j1) { return j1; }

int decodeSjis(int c1, int c2, int) {
    pipeline.charOut(c1, c2);
    return 0;
}

// Characters are dropped, but the end marker still goes on, so the byte stage learns that input
// has ended.
void encodeEuc(int lead, int) {
    if (lead == END_OF_INPUT) pipeline.putByte(END_OF_INPUT);
}
void encodeSjis(int lead, int) {
    if (lead == END_OF_INPUT) pipeline.putByte(END_OF_INPUT);
}
void encodeUtf8(int lead, int) {
    if (lead == END_OF_INPUT) pipeline.putByte(END_OF_INPUT);
}
void encodeUtf16(int lead, int) {
    if (lead == END_OF_INPUT) pipeline.putByte(END_OF_INPUT);
}

int decodeUtf8(int c1, int c2, int) {
    pipeline.charOut(c1, c2);
    return 0;
}
int decodeUtf16(int c1, int c2, int) {
    pipeline.charOut(c1, c2);
    return 0;
}

} // namespace ucv
