#include "sheettexts.h"

#include <QHashFunctions>

#include <array>
#include <cstring>

namespace his::detail {

namespace {

// A reference: a text held apart (its index), or a text in a block (the
// block, where in it, its length).
constexpr SheetTexts::Ref kLongFlag = SheetTexts::Ref(1) << 63;
constexpr int kPositionBits = 24;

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

int SheetTexts::length(Ref ref)
{
    return (ref & kLongFlag) ? 0 : int(ref & ((Ref(1) << kLengthBits) - 1));
}

SheetTexts::Ref SheetTexts::add(QStringView text, int column)
{
    const qsizetype n = text.size();
    if (n >= (qsizetype(1) << kLengthBits)) {
        m_long.emplace_back(text.toString());
        m_held += n;
        return kLongFlag | Ref(m_long.size() - 1);
    }
    Recent* recent = nullptr;
    size_t slot = 0;
    if (n <= Recent::kLongest && column >= 0) {
        if (size_t(column) >= m_recent.size())
            m_recent.resize(size_t(column) + 1);
        if (!m_recent[size_t(column)])
            m_recent[size_t(column)] = std::make_unique<Recent>();
        recent = m_recent[size_t(column)].get();
        slot = qHash(text) % Recent::kSlots;
        if (recent->used[slot] && view(recent->refs[slot]) == text)
            return recent->refs[slot];
    }
    if (m_used + n > kBlockUnits) {
        m_blocks.push_back(std::make_unique<char16_t[]>(kBlockUnits));
        m_used = 0;
    }
    std::memcpy(m_blocks.back().get() + m_used, text.utf16(), size_t(n) * sizeof(char16_t));
    const Ref ref = (Ref(m_blocks.size() - 1) << (kPositionBits + kLengthBits)) |
                    (Ref(m_used) << kLengthBits) | Ref(n);
    m_used += int(n);
    m_held += n;
    if (recent) {
        recent->refs[slot] = ref;
        recent->used[slot] = true;
    }
    return ref;
}

QStringView SheetTexts::view(Ref ref) const
{
    if (ref & kLongFlag)
        return m_long[size_t(ref & ~kLongFlag)];
    const size_t block = size_t(ref >> (kPositionBits + kLengthBits));
    const qsizetype at = qsizetype((ref >> kLengthBits) & ((Ref(1) << kPositionBits) - 1));
    return QStringView(m_blocks[block].get() + at, length(ref));
}

void SheetTexts::clear()
{
    m_blocks.clear();
    m_used = kBlockUnits;
    m_long.clear();
    m_recent.clear();
    m_held = 0;
    m_replaced = 0;
}

}  // namespace his::detail
