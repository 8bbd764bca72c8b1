/*
 * Owns a resizable row of buffers and hands out pointers into it, which stay valid until the next
 * setCount or clear.
 */
#include "framework/core/ShapeTable.h"

CShapeTable::~CShapeTable() = default;

void CShapeTable::setCount(int count) {
    clear();
    if (count > 0) buffers_.resize(static_cast<std::size_t>(count));
}

int CShapeTable::getCount() const { return static_cast<int>(buffers_.size()); }

Buffer* CShapeTable::getBuffer(int index) {
    if (buffers_.empty()) return nullptr;
    if (index < 0) index = 0;
    // With 3 buffers, index 7 gives the one at 2 and index -4 the one at 0.
    const std::size_t i = static_cast<std::size_t>(index) < buffers_.size() ? static_cast<std::size_t>(index)
                                                                            : buffers_.size() - 1;
    return &buffers_[i];
}

void CShapeTable::clear() { buffers_.clear(); }
