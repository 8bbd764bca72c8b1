// A named, numbered collection of sample buffers for keeping a set of curves or waveforms.
// User-interface thread.
#pragma once

#include "framework/core/Buffer.h"

#include <string>
#include <vector>

class CShapeTable {
public:
    CShapeTable() = default;
    CShapeTable(const CShapeTable&) = delete;
    CShapeTable& operator=(const CShapeTable&) = delete;
    virtual ~CShapeTable();

    // Replaces every buffer by count new, empty ones.
    virtual void setCount(int count);
    virtual int getCount() const;
    // An index past the end gives the last buffer (a negative one the first); null when empty.
    virtual Buffer* getBuffer(int index);
    virtual void clear();

    const std::string& getName() const { return name_; }

private:
    std::vector<Buffer> buffers_;
    std::string name_;
};
