// The composed tables: for each decoder and each encoder whose bytes do
// not depend on the mode, one cell per unit holding what the decoder, the
// passes, the widening and the encoder make of it, built a cell at a time
// on first use and looked up by the loops in one step. The converter owns its
// tables (ComposedTables), so that converters never share them.
// Private to the lane: included by bulk_lane.cpp alone.
#pragma once

#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>

#include "engine/engine.h"
#include "engine/lane/lane_decoders.h"
#include "engine/lane/lane_encoders.h"
#include "engine/lane/lane_kana.h"

namespace ucv {
namespace {

// ---------------------------------------------------------------------------
// Composed tables: for a decoder and an encoder, what the code above writes
// for each whole unit, looked up in one step. Each cell is built on first
// use by running that code on the unit's bytes alone, so a cell holds
// exactly its result; a unit it stops before holds stop and takes the code
// above at run time. Cell by cell, not a row at a time: a small input uses
// a few cells of many rows (16 KB of a dictionary, 33 of the 94 rows of
// JIS X 0208), and building whole rows took a third of its instructions.
// ---------------------------------------------------------------------------
// A cell as it lies in memory: the bytes the encoder writes, then an info
// byte with their count, the output mode after them and CELL_PLAIN; 0:
// stop, or not built yet. While the lane widens, a half-width katakana has
// a cell of its plain full-width form, also one that may take a sound
// mark (see takeBackKana); a mark has none (see takeMark). The bytes a
// unit takes come from its address, so that the next unit's address does
// not wait for the cell's load.
using ComposedCell = std::uint32_t;
constexpr int CELL_MODE_SHIFT = 2; // four bits
constexpr int CELL_PLAIN = 0x80;

inline int cellInfo(ComposedCell cell) {
    return static_cast<int>(std::endian::native == std::endian::little ? cell >> 24 : cell & 0xFF);
}
inline ComposedCell makeCell(const unsigned char *written, int length, int info) {
    unsigned char bytes[4] = {};
    std::memcpy(bytes, written, static_cast<std::size_t>(length));
    bytes[3] = static_cast<unsigned char>(length | info);
    ComposedCell cell;
    std::memcpy(&cell, bytes, sizeof cell);
    return cell;
}

// The full-width forms widthFilter gives a half-width katakana, in the
// place of a decoder: by form (plain, joined with a voiced mark, with a
// semi-voiced mark) and the katakana's code minus KANA_FIRST.
struct WideKanaForms {
    static constexpr int ROWS = 3;
    static constexpr int ROW_CELLS = KANA_CELLS;
    static constexpr int COMPOSED_INDEX = 5;
    static int form(int markTrail) {
        return markTrail == KANA_VOICED_MARK ? 1 : markTrail == KANA_SEMI_VOICED_MARK ? 2 : 0;
    }
};

// The tables of one converter: one for each kind of unit (Cells: a
// decoder, or WideKanaForms) and each encoder that composes, chosen by the
// COMPOSED_INDEX of both, and allocated zeroed on first use, so that an
// input pays for the rows it uses.
constexpr int COMPOSED_UNIT_KINDS = 6;
constexpr int COMPOSING_ENCODERS = 3;

template <class Cells> struct ComposedTable {
    static constexpr int CELLS = Cells::ROWS * Cells::ROW_CELLS;
    ComposedCell cells[CELLS];
    // A bit for each cell built: a cell of 0 is stop, or not built yet.
    std::uint64_t built[(CELLS + 63) / 64];
};

} // namespace

// Besides the decoder, the encoder and the fixed tables, a cell depends on
// what they, passKind and widenKana read: the converter's options, which
// never change, and the passes and widening the lane was armed under,
// which the tables remember (see armBulkLane).
struct ComposedTables {
    void *table[COMPOSED_UNIT_KINDS * COMPOSING_ENCODERS] = {};
    unsigned passes = 0;
    bool widenKana = false;
    ComposedTables() = default;
    ComposedTables(const ComposedTables &) = delete;
    ComposedTables &operator=(const ComposedTables &) = delete;
    ~ComposedTables() {
        for (void *t : table)
            std::free(t);
    }
};

ComposedTablesOwner::~ComposedTablesOwner() {
    delete tables;
}

namespace {

// The converter's table of Cells for Encode, allocated on first use; null
// where there was no memory for it.
template <class Cells, class Encode> ComposedTable<Cells> *composedTable(BulkLaneState &lane) {
    ComposedTables *&tables = lane.composed.tables;
    if (!tables) {
        tables = new (std::nothrow) ComposedTables;
        if (!tables) return nullptr;
        tables->passes = lane.passes;
        tables->widenKana = lane.widenKana;
    }
    static_assert(Cells::COMPOSED_INDEX < COMPOSED_UNIT_KINDS &&
                  Encode::COMPOSED_INDEX < COMPOSING_ENCODERS);
    void *&table =
        tables->table[Cells::COMPOSED_INDEX * COMPOSING_ENCODERS + Encode::COMPOSED_INDEX];
    // Zero is an empty table: no cell built.
    if (!table) table = std::calloc(1, sizeof(ComposedTable<Cells>));
    return static_cast<ComposedTable<Cells> *>(table);
}

// What a loop's out-of-line parts read besides the loop's own position:
// the lane's state, the encoder with its options, and the loop's tables
// (none for an encoder that does not compose).
template <class Decode, class Encode> struct LaneContext {
    const BulkLaneState &lane;
    const Encode encode;
    ComposedTable<Decode> *units = nullptr;
    ComposedTable<WideKanaForms> *wide = nullptr;
    LaneContext(const BulkLaneState &state, const Options &options)
        : lane(state), encode(options) {}
};

// Points the context at the tables of its loop; false where there was no
// memory for them, and the per-character path takes everything.
template <bool Widen, class Decode, class Encode>
[[gnu::noinline]] bool openTables(BulkLaneState &lane, LaneContext<Decode, Encode> &ctx) {
    if constexpr (Encode::COMPOSABLE) {
        ctx.units = composedTable<Decode, Encode>(lane);
        if (!ctx.units) return false;
        if constexpr (Widen) {
            ctx.wide = composedTable<WideKanaForms, Encode>(lane);
            if (!ctx.wide) return false;
        }
    }
    return true;
}

template <class Decode, class Encode>
ComposedCell composeCell(const LaneContext<Decode, Encode> &ctx, int index) {
    unsigned char unit[4] = {};
    const int size = Decode::cellBytes(index, unit);
    if (size == 0) return 0;
    int lead, trail;
    const int taken = Decode::next(unit, unit + size, lead, trail);
    if (taken == 0) return 0;
    // What follows the unit is no part of the cell: the code above never
    // looks past end here.
    const unsigned char *end = unit + taken;
    // The loops take as many bytes as the cell's address says.
    int addressed = 0;
    if (Decode::cellIndex(unit, unit + size, addressed) != index || addressed != taken) return 0;
    unsigned char written[OUTPUT_ROOM];
    unsigned char *out = written;
    int mode = -1;
    if (!(ctx.lane.passes & passKind(lead, trail))) {
        if (lead != LEAD_KANA || !ctx.lane.widenKana) return 0;
        // Alone, a katakana that may take a mark leaves widenKana wanting
        // the next unit; its cell holds the plain form all the same, which
        // the loops take back where the filter would still hold it.
        const WideKana w = widenKana<Decode, false>(ctx.lane, unit, end, taken, trail);
        const bool waitsForMark = w.bytes == 0 && !w.held && w.cell != 0;
        if (!waitsForMark && (w.bytes != taken || w.held)) return 0;
        if (trail == KANA_VOICED_MARK || trail == KANA_SEMI_VOICED_MARK) return 0;
        if (!ctx.encode.put(w.cell >> 8, w.cell & 0xFF, out, mode)) return 0;
    } else if (!ctx.encode.put(lead, trail, out, mode)) {
        return 0;
    }
    const int length = static_cast<int>(out - written);
    static_assert(Encode::MODE >> 4 == 0, "the mode fits in the cell");
    const bool asciiMode = Decode::ASCII_CELLS && mode == MODE_ASCII;
    if (length > 3 || (!asciiMode && mode != Encode::MODE)) return 0;
    return makeCell(written, length, CELL_PLAIN | mode << CELL_MODE_SHIFT);
}

// What the encoder writes for a full-width form, as widenRun would have it
// write the pair.
template <class Encode> ComposedCell composeWideForm(const Encode &encode, int index) {
    const int k = index % WideKanaForms::ROW_CELLS;
    const std::uint16_t *const forms[] = {kanaToX0208, kanaVoiced, kanaSemiVoiced};
    const int jis = forms[index / WideKanaForms::ROW_CELLS][k];
    if (jis == 0) return 0;
    unsigned char written[OUTPUT_ROOM];
    unsigned char *out = written;
    int mode = -1;
    if (!encode.put(jis >> 8, jis & 0xFF, out, mode)) return 0;
    const int length = static_cast<int>(out - written);
    if (length > 3 || mode != Encode::MODE) return 0;
    return makeCell(written, length, CELL_PLAIN | Encode::MODE << CELL_MODE_SHIFT);
}

// The cell at index, which holds 0: stop, or built here now.
template <class Cells, class Decode, class Encode>
[[gnu::noinline]] ComposedCell builtCell(const LaneContext<Decode, Encode> &ctx,
                                         ComposedTable<Cells> &table, int index) {
    std::uint64_t &word = table.built[index / 64];
    const std::uint64_t bit = std::uint64_t{1} << (index % 64);
    if (!(word & bit)) {
        if constexpr (std::is_same_v<Cells, WideKanaForms>)
            table.cells[index] = composeWideForm(ctx.encode, index);
        else
            table.cells[index] = composeCell(ctx, index);
        word |= bit;
    }
    return table.cells[index];
}

template <class Cells, class Decode, class Encode>
[[gnu::always_inline]] inline ComposedCell composedCellAt(const LaneContext<Decode, Encode> &ctx,
                                                          ComposedTable<Cells> &table, int index) {
    const ComposedCell cell = table.cells[index];
    if (cell != 0) [[likely]]
        return cell;
    return builtCell(ctx, table, index);
}

// The cell of the unit at p, building its row on first use; 0 where the
// code above must take the unit.
template <class Decode, class Encode>
[[gnu::always_inline]] inline ComposedCell composedCell(const LaneContext<Decode, Encode> &ctx,
                                                        const unsigned char *p,
                                                        const unsigned char *end, int &taken) {
    const int index = Decode::cellIndex(p, end, taken);
    if (index < 0) return 0;
    return composedCellAt(ctx, *ctx.units, index);
}

// Takes the unit of taken bytes at p as its cell says; room for OUTPUT_ROOM
// bytes at out.
template <class Decode, class Encode>
[[gnu::always_inline]] inline void putCell(ComposedCell cell, int taken, const unsigned char *&p,
                                           unsigned char *&out, int &mode) {
    const int info = cellInfo(cell);
    std::memcpy(out, &cell, sizeof cell); // what lies past the count is not yet output
    out += info & 3;
    p += taken;
    mode = Decode::ASCII_CELLS ? info >> CELL_MODE_SHIFT & 0x0F : Encode::MODE;
}

// The cell of the full-width form of the katakana index, joined with the
// mark markTrail (none: 0); 0 where the encoder refuses it. Only the loops
// that widen have the table of the forms.
template <class Decode, class Encode>
ComposedCell wideFormCell(const LaneContext<Decode, Encode> &ctx, int index, int markTrail) {
    return composedCellAt(ctx, *ctx.wide,
                          WideKanaForms::form(markTrail) * WideKanaForms::ROW_CELLS + index);
}

// Writes the full-width form w of the katakana trail as the encoder would;

} // namespace
} // namespace ucv
