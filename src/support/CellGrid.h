// A grid of fixed-size records addressed by 1-based (column, row), stored
// row by row on a RecordArray: cell (column, row) is record
// column + columns x (row - 1).
#pragma once

#include "support/RecordArray.h"

#include <cstdint>

class CellGrid {
public:
    CellGrid() = default;
    ~CellGrid();
    CellGrid(const CellGrid&) = delete;
    CellGrid& operator=(const CellGrid&) = delete;

    // Empties the grid, then creates columns x rows records. Refused (grid
    // left empty) for a zero size, a byte count beyond 32 bits or exhausted
    // memory.
    int Create(std::uint32_t columns, std::uint32_t rows, std::uint32_t recordSize);
    void Empty();
    int Get(std::uint32_t column, std::uint32_t row, void* destination) const;
    int Put(std::uint32_t column, std::uint32_t row, const void* source);
    std::uint32_t Columns() const { return columns_; }
    std::uint32_t Rows() const { return rows_; }
    std::uint32_t RecordSize() const { return recordSize_; }

private:
    std::uint32_t recordSize_ = 0;
    std::uint32_t columns_ = 0;
    std::uint32_t rows_ = 0;
    RecordArray records_;
};
