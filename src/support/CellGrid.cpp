// The grid that keeps the glyph candidates of every cell of the picture,
// one record per cell, stored row by row.
#include "support/CellGrid.h"

#include "support/CheckedSize.h"

CellGrid::~CellGrid()
{
    Empty();
}

int CellGrid::Create(std::uint32_t columns, std::uint32_t rows, std::uint32_t recordSize)
{
    Empty();
    // The cell count is checked on its own, as a wrapped product could pass
    // the record array's byte check.
    std::uint64_t cells = 0;
    if (!CheckedMultiply(columns, rows, kMaxUnsigned32, cells)) {
        return 0;
    }
    if (records_.Create(static_cast<std::uint32_t>(cells), recordSize) == 0) {
        return 0;
    }
    columns_ = columns;
    rows_ = rows;
    recordSize_ = records_.RecordSize();
    return 1;
}

void CellGrid::Empty()
{
    columns_ = 0;
    rows_ = 0;
    recordSize_ = 0;
    records_.Empty();
}

int CellGrid::Get(std::uint32_t column, std::uint32_t row, void* destination) const
{
    if (column == 0 || column > columns_ || row == 0 || row > rows_) {
        return 0;
    }
    // Fits in 32 bits: Create made sure columns x rows does.
    return records_.Get(column + columns_ * (row - 1), destination);
}

int CellGrid::Put(std::uint32_t column, std::uint32_t row, const void* source)
{
    if (column == 0 || column > columns_ || row == 0 || row > rows_) {
        return 0;
    }
    return records_.Put(column + columns_ * (row - 1), source);
}
