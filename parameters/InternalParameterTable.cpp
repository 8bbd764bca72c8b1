// The internal definition table (ids 32000..32112): display fields, menus, program name and
// lists, categories, browser fields, editor pages and level meters. Ids 32019..32028 are
// reserved. Values are continuous and start at 0; the plug-in adjusts the maxima of the
// program and category lists to its bank.
#include "parameters/ParameterTables.h"
#include "parameters/RowList.h"

namespace {

constexpr int kRows = kInternalParameterCount;
using Name = rowlist::NameText<32>;

struct InternalRow {
    int row;
    const char* name;
    float max;
};

constexpr float kOpen = kUnboundedMax;

// Rows 19 to 28 and those from 33 on are left out here because buildNames generates them.
constexpr InternalRow kNamedRows[] = {
    {0, "Internal/Part", 3},
    {1, "Internal/Display Parameter", kOpen},
    {2, "Internal/Display Value", kOpen},
    {3, "Internal/Display Controller", kOpen},
    {4, "Internal/File", kOpen},
    {5, "Internal/Edit", kOpen},
    {6, "Internal/Bank", kOpen},
    {7, "Internal/Sound", kOpen},
    {8, "Internal/All", kOpen},
    {9, "Internal/Recall Bank", kOpen},
    {10, "Program Name", 0},
    {11, "Program", kOpen},
    {12, "Program List", kOpen},
    {13, "Program Category List", kOpen},
    {14, "Category List", 0},
    {15, "Internal/Version Number", kOpen},
    {16, "Internal/Copyright", kOpen},
    {17, "Internal/Information", kOpen},
    {18, "Internal/About Box", kOpen},
    {29, "Internal/Browser Filter", kOpen},
    {30, "Internal/Search Edit", kOpen},
    {31, "Internal/Search Recent", 0},
    {32, "Internal/Search Clear", 1},
};

constexpr int kFirstReserved = 19, kLastReserved = 28;
// The ranges join without a gap: pages take rows 33 to 48, and the 64 meters take rows 49 to 112,
// the last id being 32112.
constexpr int kFirstPage = 33, kPageCount = 16;  // "Internal/Page A".."P"
constexpr int kFirstMeter = 49, kMeterCount = 64;  // "Internal/VU 000".."063", 0..1

// The generated texts need storage of their own, because the definitions hold only pointers to
// characters.
struct Built {
    std::array<Name, kRows> names{};
    std::array<float, kRows> maxima{};
};

// Fills each row from one of four sources: the named rows, the reserved range, the pages and the
// meters. The sources must not overlap, since append would add a second name to the text already
// in the row.
constexpr Built buildNames() {
    Built b{};
    for (const InternalRow& r : kNamedRows) {
        b.names[r.row].append(r.name);
        b.maxima[r.row] = r.max;
    }
    // Reserved rows are numbered by table row, so the first is "Internal/Reserved 19".
    for (int row = kFirstReserved; row <= kLastReserved; ++row) {
        b.names[row].append("Internal/Reserved ").appendNumber(row);
        b.maxima[row] = kOpen;
    }
    for (int k = 0; k < kPageCount; ++k) {
        b.names[kFirstPage + k].append("Internal/Page ").appendChar(char('A' + k));
        b.maxima[kFirstPage + k] = kOpen;
    }
    // The number is padded to three digits: k = 5 gives "Internal/VU 005" in row 54.
    for (int k = 0; k < kMeterCount; ++k) {
        b.names[kFirstMeter + k].append("Internal/VU ").appendNumber(k, 3);
        b.maxima[kFirstMeter + k] = 1;
    }
    // The function runs at compile time, where reaching a throw is an error. A row that no source
    // filled therefore stops the build.
    for (const Name& n : b.names)
        if (n.length == 0) throw "internal row without a name";
    return b;
}

// Must stay a namespace-scope constant: the table's name pointers lead into it, so it has to have
// static storage and live as long as the table.
constexpr Built kBuilt = buildNames();

constexpr std::array<ParameterDefinition, kRows + 1> buildTable() {
    std::array<ParameterDefinition, kRows + 1> table{};
    for (int row = 0; row < kRows; ++row)
        table[row] = {row,  0, kBuilt.names[row].c_str(), "", "", 0, 0.0f, kBuilt.maxima[row], 0.0f, 0.0f,
                      kInternalRecordKind, 4099, 0, kNotRandomised, ""};
    // One entry beyond the rows has null texts, which sets it apart from real rows, whose names
    // are never empty.
    table[kRows] = {0, 0, nullptr, nullptr, nullptr, 0, 0, 0, 0, 0, 0, 0, 0, 0, nullptr};
    return table;
}

}  // namespace

constexpr std::array<ParameterDefinition, kInternalParameterCount + 1> InternalParameterTable = buildTable();
