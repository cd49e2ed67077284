#pragma once

// The formula language of the sheet: numbers, cell references (A1, $A$1,
// AA10), blocks (A1:B2) inside functions, + - * / with parentheses and signs,
// and SUM, PRODUCT, MIN, MAX, AVERAGE, COUNT, ROUND(x, digits) and ABS(x).
// Arithmetic is exact (Decimal). A formula is parsed once into a small tree;
// its value is computed against the cells it reads, through FormulaCells.
//
// Bounds, so that no text makes the desk run out of stack or time:
//   - a formula is at most MaxLength characters long;
//   - parentheses, function calls and signs nest at most MaxNesting deep
//     (a chain a+b-c... or a*b/c... of any length is one level);
//   - computing a value goes at most MaxDepth levels deep, counting the
//     nesting of each formula and every formula read from another one (a
//     chain of cells each naming the next).
// Beyond them the formula is an error, like one that cannot be read.
//
// Values: a text that is no plain number and an empty cell read 0 (passed
// over by the functions of blocks); division by zero gives 0; an error read
// from another formula, a cycle or a result beyond Decimal's range makes the
// whole formula an error (the invalid Decimal).

#include "decimal.h"

#include <QString>

#include <functional>
#include <vector>

namespace his {

// Column letters as formulas and templates write them: "A" -> 1, "AA" -> 27
// (0 when not letters or beyond 2^18).
int sheetColumnNumber(QStringView letters);

// What a formula reads from its sheet. `depth` is passed on to the formula
// of a cell that holds one (SheetFormula::evaluate).
class FormulaCells {
public:
    virtual ~FormulaCells() = default;
    // One cell's value: its number, a plain-number text, a formula's value
    // (invalid: an error); zero for anything else.
    virtual Decimal cellValue(int row, int col, int depth) const = 0;
    // The cells of the block r1..r2, c1..c2 that hold numbers (numbers,
    // formulas, plain-number texts), row by row; the others are passed over.
    virtual void numbersIn(int r1, int c1, int r2, int c2, int depth,
                           const std::function<void(const Decimal&)>& take) const = 0;
};

// Thrown by SheetFormula::evaluate beyond MaxDepth. The cells' owner catches
// it where the computation began and shows that formula as an error.
struct FormulaTooDeep {};

class SheetFormula {
public:
    static constexpr int MaxLength = 8192;
    static constexpr int MaxNesting = 100;
    static constexpr int MaxDepth = 1000;

    SheetFormula() = default;
    // Parses `text` (without "="); a text that cannot be read gives a
    // formula whose value is the error.
    explicit SheetFormula(const QString& text);

    bool isValid() const { return m_root >= 0; }
    // The value, reading cells through `cells`; invalid for an error.
    // Throws FormulaTooDeep beyond MaxDepth.
    Decimal evaluate(const FormulaCells& cells, int depth = 0) const;

    struct Node;

private:
    Decimal eval(const FormulaCells& cells, int node, int depth) const;
    std::vector<Node> m_nodes;
    int m_root = -1;
};

struct SheetFormula::Node {
    enum Type : quint8 { Num, Ref, Range, Neg, Sum, Product, Func } type = Num;
    enum Function : quint8 { FSum, FProduct, FMin, FMax, FAverage, FCount, FRound, FAbs } function = FSum;
    Decimal value;
    int r1 = 0, c1 = 0, r2 = 0, c2 = 0;
    std::vector<int> args;   // child nodes
    // Sum: args[i] is subtracted where minus[i]; Product: divided by.
    std::vector<bool> inverse;
};

}  // namespace his
