#pragma once

// The texts of a sheet's cells, held together: a cell keeps a reference of
// four bytes to its text, which lies with the others in blocks that never
// move, its length in the unit before it. Texts that come again and again
// in a column (a sex, a department, a date) are held once. A text once added
// stays until the store is cleared or compacted; the model compacts it when
// most of what it holds was replaced.

#include <QString>
#include <QStringView>

#include <memory>
#include <vector>

namespace his::detail {

class SheetTexts {
public:
    using Ref = quint32;

    SheetTexts();
    ~SheetTexts();
    SheetTexts(const SheetTexts&) = delete;
    SheetTexts& operator=(const SheetTexts&) = delete;

    // A reference to `text` (not empty), held from now on. `column` chooses
    // the texts it is compared with to be held once.
    Ref add(QStringView text, int column);
    QStringView view(Ref ref) const;
    void clear();

    // What the store holds, in UTF-16 units, and of it what was replaced.
    qint64 held() const { return m_held; }
    void replaced(Ref ref) { m_replaced += view(ref).size(); }
    qint64 replacedUnits() const { return m_replaced; }

private:
    // A block holds 2^16 units; a reference is the block (15 bits) and the
    // place of the text's length in it (16 bits), or, with the top bit, the
    // index of a text held apart: a long one, or any once the blocks are
    // all taken.
    static constexpr int kBlockUnits = 1 << 16;
    static constexpr size_t kBlocksAtMost = size_t(1) << 15;
    static constexpr qsizetype kLongest = 1024;  // longer texts are held apart

    struct Recent;  // the texts recently added to one column
    std::vector<std::unique_ptr<char16_t[]>> m_blocks;
    int m_used = kBlockUnits;  // in the last block
    std::vector<QString> m_long;
    std::vector<std::unique_ptr<Recent>> m_recent;  // by column
    qint64 m_held = 0;
    qint64 m_replaced = 0;
};

}  // namespace his::detail
