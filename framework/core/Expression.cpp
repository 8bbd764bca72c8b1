// A recursive-descent desk calculator over process-wide variables.
#include "framework/core/Expression.h"

#include "framework/core/TextUtils.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>

namespace {

// Operators carry their own character code, so getToken can return the character it read; the
// first three values lie below those codes.
enum Token : int {
    NAME = 0,
    NUMBER = 1,
    END = 2,
    PLUS = '+',
    MINUS = '-',
    MUL = '*',
    DIV = '/',
    LP = '(',
    RP = ')',
    ASSIGN = '=',
    PRINT = ';',
};

namespace Error {
struct Syntax_error {
    const char* message;
};
struct Zero_divide {};
}  // namespace Error

// Bounds that keep hostile texts from exhausting the stack or memory.
constexpr int kMaxNesting = 200;
constexpr std::size_t kMaxVariables = 4096;
constexpr std::size_t kMaxNameBytes = 64 * 1024;

// Outlives a single evaluation: a variable assigned by one text can be read by a later one.
// nameBytes counts the names that assign adds, not the two constants run puts in.
struct Variables {
    std::map<std::string, double> table;
    std::size_t nameBytes = 0;
    int errorCount = 0;
};

// Evaluations may come from several plug-in instances; they take turns.
std::mutex& evaluatorMutex() {
    static std::mutex m;
    return m;
}

// Shared by all evaluations, so use it only while holding evaluatorMutex.
Variables& variables() {
    static Variables v;
    return v;
}

// Independent of the host's numeric locale.
double toDouble(const std::string& digits) { return parseDecimal(digits.c_str()); }

// Makes one pass over a text, which must outlive the object. getToken leaves the token in current_
// and its value in number_ or name_. expr, term and prim fetch their first token themselves when
// get is true, and return with current_ on the first token they did not use. Precedence follows
// from the nesting: expr adds, term multiplies, prim reads operands.
class Calculator {
public:
    Calculator(const char* text, Variables& vars) : p_(text ? text : ""), vars_(vars) {}

    // Runs every statement; true when one printed a value, the first of which is stored.
    bool run(double* first) {
        // Set again on each run, so an assignment to pi or e lasts no longer than its own text.
        vars_.table["pi"] = 3.141592653589793;
        vars_.table["e"] = 2.718281828459045;
        bool printed = false;
        for (;;) {
            try {
                getToken();
                if (current_ == END) break;
                if (current_ == PRINT) continue;
                // A Depth whose constructor throws never runs its destructor, so its increment
                // would otherwise carry over into the next statement.
                depth_ = 0;
                const double value = expr(false);
                // Later statements still run for their assignments, but "x=2; x*3" yields 2, the
                // value of the first.
                if (!printed) {
                    *first = value;
                    printed = true;
                }
            } catch (const Error::Zero_divide&) {
                std::fputs("attempt to divide by zero\n", stderr);
                ++vars_.errorCount;
                skipStatement();
            } catch (const Error::Syntax_error& error) {
                std::fprintf(stderr, "syntax error:%s\n", error.message);
                ++vars_.errorCount;
                skipStatement();
            }
        }
        return printed;
    }

private:
    // The line feed is left out because it ends a statement.
    static bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }
    static bool isDigit(char c) { return c >= '0' && c <= '9'; }
    static bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

    int getToken() {
        for (;;) {
            const char c = *p_;
            // p_ stays on the NUL, so further calls keep answering END.
            if (c == 0) return current_ = END;
            if (c == '\n' || c == ';') {
                ++p_;
                return current_ = PRINT;
            }
            if (isBlank(c)) {
                ++p_;
                continue;
            }
            switch (c) {
            case '+': case '-': case '*': case '/': case '(': case ')': case '=':
                ++p_;
                return current_ = c;
            default:
                break;
            }
            if (isDigit(c) || c == '.') return readNumber();
            if (isLetter(c)) {
                const char* start = p_;
                while (isLetter(*p_) || isDigit(*p_)) ++p_;
                name_.assign(start, p_);
                return current_ = NAME;
            }
            ++p_;
            throw Error::Syntax_error{"bad token"};
        }
    }

    // Decimal digits, an optional fraction and an optional exponent.
    int readNumber() {
        const char* start = p_;
        bool digits = false;
        while (isDigit(*p_)) ++p_, digits = true;
        if (*p_ == '.') {
            ++p_;
            while (isDigit(*p_)) ++p_, digits = true;
        }
        // Refuses a lone "." while ".5" and "5." pass.
        if (!digits) throw Error::Syntax_error{"bad token"};
        if (*p_ == 'e' || *p_ == 'E') {
            const char* e = p_ + 1;
            if (*e == '+' || *e == '-') ++e;
            // The exponent is taken only when a digit follows: "2e3" reads as 2000, but "2e" reads
            // as 2 and leaves the "e" for the next token.
            if (isDigit(*e)) {
                while (isDigit(*e)) ++e;
                p_ = e;
            }
        }
        number_ = toDouble(std::string(start, p_));
        return current_ = NUMBER;
    }

    // Looping instead of recursing on the right groups from the left: 8-3-2 is (8-3)-2 = 3.
    double expr(bool get) {
        double left = term(get);
        for (;;) {
            if (current_ == PLUS)
                left += term(true);
            else if (current_ == MINUS)
                left -= term(true);
            else
                return left;
        }
    }

    double term(bool get) {
        double left = prim(get);
        for (;;) {
            if (current_ == MUL) {
                left *= prim(true);
            } else if (current_ == DIV) {
                const double divisor = prim(true);
                // Thrown before dividing, so a zero divisor abandons the statement instead of
                // yielding infinity or NaN.
                if (divisor == 0) throw Error::Zero_divide{};
                left /= divisor;
            } else {
                return left;
            }
        }
    }

    double prim(bool get) {
        if (get) getToken();
        // Parentheses, unary minus and assignment all recurse through prim, so this one counter
        // bounds the stack. A number inside 199 parentheses reaches level 200 and passes; one more
        // pair is refused.
        struct Depth {
            explicit Depth(int& d) : d(d) {
                if (++d > kMaxNesting) throw Error::Syntax_error{"expression nested too deeply"};
            }
            ~Depth() { --d; }
            int& d;
        } depth(depth_);
        switch (current_) {
        case NUMBER: {
            // Copied first, since the next token may be a number that overwrites number_.
            const double value = number_;
            getToken();
            return value;
        }
        case NAME: {
            // Copied because parsing the right-hand side can overwrite name_, as in "a=b".
            const std::string name = name_;
            if (getToken() == ASSIGN) {
                // Takes a whole expression, so "a=b=3" sets both, and "2*a=3+1" assigns 4 and
                // yields 8.
                const double value = expr(true);
                assign(name, value);
                return value;
            }
            // A name never assigned reads as 0 without taking room in the table.
            auto found = vars_.table.find(name);
            return found == vars_.table.end() ? 0.0 : found->second;
        }
        case MINUS:
            // Binds tighter than the binary operators. The inner prim has already moved to the
            // next token, so none is fetched here.
            return -prim(true);
        case LP: {
            const double value = expr(true);
            if (current_ != RP) throw Error::Syntax_error{"`)' expected"};
            getToken();
            return value;
        }
        case END:
            // A text ending where an operand is due supplies 1, so "5+" gives 6.
            return 1.0;
        default:
            throw Error::Syntax_error{"primary expected"};
        }
    }

    void assign(const std::string& name, double value) {
        auto found = vars_.table.find(name);
        // Known names skip the limits, so they can still be changed when the table is full.
        if (found != vars_.table.end()) {
            found->second = value;
            return;
        }
        if (vars_.table.size() >= kMaxVariables || vars_.nameBytes + name.size() > kMaxNameBytes)
            throw Error::Syntax_error{"too many variables"};
        vars_.table.emplace(name, value);
        vars_.nameBytes += name.size();
    }

    // Moves past the next terminator so that run can go on with the following statement; at the
    // NUL it stays put and run ends.
    void skipStatement() {
        while (*p_ && *p_ != '\n' && *p_ != ';') ++p_;
        if (*p_) ++p_;
    }

    const char* p_;
    Variables& vars_;
    int current_ = END;
    double number_ = 0;
    std::string name_;
    int depth_ = 0;
};

double evaluate(const char* text) {
    // Held for the whole evaluation, because the variables are read and written throughout.
    std::lock_guard<std::mutex> lock(evaluatorMutex());
    double value = 0;
    // Nothing printed gives 0, never a value left over from an earlier text.
    if (!Calculator(text, variables()).run(&value)) return 0;
    return value;
}

}  // namespace

// Rounds by printing and reading back: 1234567 is printed as 1.23457e+06 and returns as 1234570.
// Both conversions ignore the locale.
double evaluateExpression(const char* text) {
    const double value = evaluate(text);
    // As printed by the calculator: general notation, 6 significant digits.
    char printed[64];
    const auto written = std::to_chars(printed, printed + sizeof printed, value, std::chars_format::general, 6);
    double readBack = 0;
    std::from_chars(printed, written.ptr, readBack, std::chars_format::general);
    return readBack;
}

// Skips that rounding and returns the full double.
double evaluateExpressionExact(const char* text) { return evaluate(text); }
