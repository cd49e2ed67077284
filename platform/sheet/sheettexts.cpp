/*
 * Packs texts into blocks of UTF-16 units and hands out 32-bit references, which view() turns back
 * into text. add() asks the column's cache first, then writes to the last block, or to m_long when
 * the text is too long or no block is left.
 */
#include "sheettexts.h"

#include <QHashFunctions>

#include <array>
#include <cstring>

namespace his::detail {

namespace {

constexpr SheetTexts::Ref kApart = SheetTexts::Ref(1) << 31;

}  // namespace

// A direct-mapped cache: a text of a column is found again in the slot its
// hash chooses, if it was the last text there. Short texts only: the long
// ones seldom come again.
struct SheetTexts::Recent {
    static constexpr int kSlots = 64;
    static constexpr qsizetype kLongest = 48;
    std::array<Ref, kSlots> refs{};
    std::array<bool, kSlots> used{};
};

SheetTexts::SheetTexts() = default;
SheetTexts::~SheetTexts() = default;

SheetTexts::Ref SheetTexts::add(QStringView text, int column)
{
    const qsizetype n = text.size();
    Recent* recent = nullptr;
    size_t slot = 0;
    if (n <= Recent::kLongest && column >= 0) {
        if (size_t(column) >= m_recent.size())
            m_recent.resize(size_t(column) + 1);
        if (!m_recent[size_t(column)])
            m_recent[size_t(column)] = std::make_unique<Recent>();
        recent = m_recent[size_t(column)].get();
        slot = qHash(text) % Recent::kSlots;
        // used is needed because 0 is a valid reference. The texts are compared since different
        // ones can share a slot.
        if (recent->used[slot] && view(recent->refs[slot]) == text)
            return recent->refs[slot];
    }
    m_held += n;
    // The extra unit holds the length. At m_used 65530 a text of 5 still fits, one of 6 does not.
    const bool newBlock = m_used + n + 1 > kBlockUnits;
    if (n > kLongest || (newBlock && m_blocks.size() >= kBlocksAtMost)) {
        m_long.emplace_back(text.toString());
        return kApart | Ref(m_long.size() - 1);
    }
    if (newBlock) {
        m_blocks.push_back(std::make_unique<char16_t[]>(kBlockUnits));
        m_used = 0;
    }
    char16_t* at = m_blocks.back().get() + m_used;
    at[0] = char16_t(n);
    std::memcpy(at + 1, text.utf16(), size_t(n) * sizeof(char16_t));
    // Block 2, place 10 gives 131082.
    const Ref ref = Ref(m_blocks.size() - 1) << 16 | Ref(m_used);
    m_used += int(n) + 1;
    if (recent) {
        recent->refs[slot] = ref;
        recent->used[slot] = true;
    }
    return ref;
}

QStringView SheetTexts::view(Ref ref) const
{
    if (ref & kApart)
        return m_long[size_t(ref & ~kApart)];
    const char16_t* at = m_blocks[size_t(ref >> 16)].get() + (ref & 0xFFFF);
    return QStringView(at + 1, qsizetype(at[0]));
}

void SheetTexts::clear()
{
    m_blocks.clear();
    // Counts as a full block, so the next add() makes one before using m_blocks.back().
    m_used = kBlockUnits;
    m_long.clear();
    m_recent.clear();
    m_held = 0;
    m_replaced = 0;
}

}  // namespace his::detail
