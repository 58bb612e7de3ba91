// Tests of the cell grid: 1-based (column, row) addressing, range checks on
// both axes and the size limits of its creation.
#include "support/CellGrid.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

// Content that differs between any two cells, so cells that share a record
// or overlap show up.
std::vector<std::uint8_t> CellContent(std::uint32_t column, std::uint32_t row, std::uint32_t size)
{
    std::vector<std::uint8_t> bytes(size);
    for (std::uint32_t i = 0; i < size; ++i) {
        // The cast keeps the sum modulo 256. Cell (2, 1) starts with 22 + 101 = 123, while cell
        // (1, 2) starts with 11 + 202 = 213, so a grid that mixes up column and row fails the
        // comparison.
        bytes[i] = static_cast<std::uint8_t>(column * 11 + row * 101 + i * 3);
    }
    return bytes;
}

// Returns void because ASSERT_EQ leaves the enclosing function with a plain return. A failed Put
// ends this helper, not the test that called it. The loops trust the dimensions the grid reports,
// so tests check those separately.
void PutAll(CellGrid& grid)
{
    for (std::uint32_t row = 1; row <= grid.Rows(); ++row) {
        for (std::uint32_t column = 1; column <= grid.Columns(); ++column) {
            // The temporary vector lives until Put has returned, so the pointer from data() is
            // valid for the whole call.
            ASSERT_EQ(grid.Put(column, row, CellContent(column, row, grid.RecordSize()).data()), 1)
                << column << ", " << row;
        }
    }
}

// Run this after PutAll has filled the whole grid. Checking each cell right after its own Put
// would miss a later Put that overwrites an earlier cell.
void ExpectAll(const CellGrid& grid)
{
    for (std::uint32_t row = 1; row <= grid.Rows(); ++row) {
        for (std::uint32_t column = 1; column <= grid.Columns(); ++column) {
            // The 0xEE fill exposes a Get that returns 1 without copying the whole record.
            std::vector<std::uint8_t> read(grid.RecordSize(), 0xEE);
            ASSERT_EQ(grid.Get(column, row, read.data()), 1) << column << ", " << row;
            EXPECT_EQ(read, CellContent(column, row, grid.RecordSize())) << "cell " << column << ", " << row;
        }
    }
}

void ExpectEmpty(const CellGrid& grid)
{
    EXPECT_EQ(grid.Columns(), 0u);
    EXPECT_EQ(grid.Rows(), 0u);
    EXPECT_EQ(grid.RecordSize(), 0u);
    // Cells (2, 3) and (4, 3) lie inside the 4 x 3 grid that callers build beforehand, so
    // dimensions left over from it would let Get succeed here.
    const std::uint32_t cells[][2] = {{1, 1}, {0, 0}, {2, 3}, {4, 3}};
    for (const auto& cell : cells) {
        std::uint8_t byte = 0xAB;
        EXPECT_EQ(grid.Get(cell[0], cell[1], &byte), 0) << cell[0] << ", " << cell[1];
        EXPECT_EQ(byte, 0xAB);
    }
}

// ---------------------------------------------------------------- Construction

TEST(CellGridConstruction, StartsEmpty)
{
    CellGrid grid;
    ExpectEmpty(grid);
    const std::uint8_t byte = 1;
    EXPECT_EQ(grid.Put(1, 1, &byte), 0);
}

// ---------------------------------------------------------------- Create

TEST(CellGridCreate, GivesEveryCellItsOwnRecord)
{
    // The 54 x 48 case makes 2592 records, or 311,040 bytes, so offsets have to go past 16 bits
    // even though a record size does not.
    const struct {
        std::uint32_t columns;
        std::uint32_t rows;
        std::uint32_t recordSize;
        std::uint32_t expectedSize;
    } cases[] = {
        {4, 3, 8, 8},
        {3, 4, 8, 8},           // columns and rows not interchangeable
        {1, 1, 1, 1},
        {1, 7, 5, 5},
        {7, 1, 5, 5},
        {54, 48, 120, 120},     // a 640 x 768 picture of ten-candidate records
        {2, 2, 0x10004, 4},     // only the low 16 bits count
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.columns) + " x " + std::to_string(c.rows) + " x " +
                     std::to_string(c.recordSize));
        CellGrid grid;
        ASSERT_EQ(grid.Create(c.columns, c.rows, c.recordSize), 1);
        EXPECT_EQ(grid.Columns(), c.columns);
        EXPECT_EQ(grid.Rows(), c.rows);
        EXPECT_EQ(grid.RecordSize(), c.expectedSize);
        PutAll(grid);
        ExpectAll(grid);
    }
}

TEST(CellGridCreate, RefusedCreationLeavesTheGridEmpty)
{
    // Multiplying in 32 bits would let the last case through: 0xFFFFFFFF times 0xFFFFFFFF wraps to
    // 1 cell. The products have to be checked at a greater width or by division.
    const struct {
        std::uint32_t columns;
        std::uint32_t rows;
        std::uint32_t recordSize;
    } cases[] = {
        {0, 3, 8},
        {4, 0, 8},
        {4, 3, 0},
        {4, 3, 0x10000},        // low 16 bits are 0
        {0x10000, 0x10000, 1},  // 2^32 cells, refused before allocating
        {0x20000, 0x8001, 1},   // 2^32 + 2^17 cells: wraps to 128 Ki in 32 bits
        {0x10000, 0x8000, 2},   // 2^31 cells fit, 2^32 bytes do not
        {0xFFFFFFFF, 0xFFFFFFFF, 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.columns) + " x " + std::to_string(c.rows) + " x " +
                     std::to_string(c.recordSize));
        CellGrid grid;
        // A filled grid comes first so that the refusal has something to drop. Even a zero
        // argument empties the grid, whereas RecordArray::Create keeps its records in that case.
        ASSERT_EQ(grid.Create(4, 3, 8), 1);
        PutAll(grid);
        EXPECT_EQ(grid.Create(c.columns, c.rows, c.recordSize), 0);
        ExpectEmpty(grid);
        // Still usable afterwards.
        ASSERT_EQ(grid.Create(2, 2, 4), 1);
        PutAll(grid);
        ExpectAll(grid);
    }
}

TEST(CellGridCreate, ReplacesTheOldGrid)
{
    CellGrid grid;
    ASSERT_EQ(grid.Create(4, 3, 8), 1);
    PutAll(grid);
    ASSERT_EQ(grid.Create(2, 5, 3), 1);
    EXPECT_EQ(grid.Columns(), 2u);
    EXPECT_EQ(grid.Rows(), 5u);
    EXPECT_EQ(grid.RecordSize(), 3u);
    // Eight bytes hold a record of the old size as well as one of the new size, 3.
    std::uint8_t record[8] = {};
    // Column 3 existed in the old 4 x 3 grid and row 5 did not, so these two calls show that the
    // range checks follow the new dimensions. Cell (1, 5) has not been written yet, so its content
    // is not compared.
    EXPECT_EQ(grid.Get(3, 1, record), 0);
    EXPECT_EQ(grid.Get(1, 5, record), 1);
    PutAll(grid);
    ExpectAll(grid);
}

// ---------------------------------------------------------------- Get and Put

TEST(CellGridAccess, OutOfRangeCellsAreRefused)
{
    CellGrid grid;
    ASSERT_EQ(grid.Create(4, 3, 8), 1);
    PutAll(grid);
    // Each axis needs its own check. With records numbered row by row, (5, 1) would give record 5,
    // which belongs to cell (1, 2), and a check on the record number alone would accept it.
    const std::uint32_t cells[][2] = {
        {5, 1}, {1, 4}, {0, 1}, {1, 0}, {0, 0}, {5, 3}, {4, 4},
        {0xFFFFFFFF, 1}, {1, 0xFFFFFFFF},
        {12, 1},    // record 12 exists, but column 12 does not
    };
    for (const auto& cell : cells) {
        SCOPED_TRACE(std::to_string(cell[0]) + ", " + std::to_string(cell[1]));
        std::vector<std::uint8_t> destination(8, 0xEE);
        EXPECT_EQ(grid.Get(cell[0], cell[1], destination.data()), 0);
        EXPECT_EQ(destination, std::vector<std::uint8_t>(8, 0xEE));
        // No filled record is all zeros, so a refused Put that still wrote would be caught by the
        // ExpectAll after the loop.
        const std::vector<std::uint8_t> source(8, 0x00);
        EXPECT_EQ(grid.Put(cell[0], cell[1], source.data()), 0);
    }
    ExpectAll(grid);
}

// ---------------------------------------------------------------- Empty

TEST(CellGridEmpty, ResetsEverything)
{
    CellGrid grid;
    ASSERT_EQ(grid.Create(4, 3, 8), 1);
    PutAll(grid);
    grid.Empty();
    // The record size must be 0 again as well, unlike RecordArray::Empty, which keeps it.
    ExpectEmpty(grid);
    grid.Empty();   // a second time is harmless
    ExpectEmpty(grid);
}

}  // namespace
