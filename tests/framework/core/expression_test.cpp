/*
 * Feeds texts to the two evaluators and checks the number returned and what was written to
 * standard error. evaluateExpression() gives the value as printed with six significant digits,
 * evaluateExpressionExact() the unrounded one. Variables live on between calls for the whole
 * process, so the tests use names with a prefix of their own, and the test that fills the variable
 * table does so in a child process. A text may hold several statements, and the tables pin down
 * which of them supplies the result.
 */
#include "framework/core/Expression.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

namespace {

struct Evaluated {
    double value;
    std::string errors;
};

// Runs one evaluation with standard error captured. The members of a braced list are evaluated in
// order, and the capture ends with GetCapturedStderr(), so it must come after the evaluation.
// Captures cannot nest.
Evaluated evaluateCapturing(const std::string& text, bool exact = false) {
    testing::internal::CaptureStderr();
    const double value = exact ? evaluateExpressionExact(text.c_str()) : evaluateExpression(text.c_str());
    return {value, testing::internal::GetCapturedStderr()};
}

}  // namespace

TEST(Expression, GrammarAndPrecedence) {
    struct Case {
        const char* text;
        double value;
    };
    const Case cases[] = {
        {"2+3*4", 14},
        {"(2+3)*4", 20},
        {"-2*-3", 6},
        {"8/2/2", 2},
        {"10-4-3", 3},
        {"2*(3+(4-1))/3", 4},
        {"--5", 5},
        {"-(2+3)", -5},
        {" 2 *\t( 3 + 4 )\r", 14},
        {"1.5e3", 1500},
        {"2.5E+2", 250},
        {"25e-1", 2.5},
        {".5", 0.5},
        {"5.", 5},
        {"1e", 1},            // no exponent digits: the number ends before the e
        {"1;2", 1},           // the first statement's value
        {"1\n2", 1},
        {";;\n3", 3},         // empty statements print nothing
        {"3*", 3},            // a missing operand counts as 1
        {"2+", 3},
        {"-", -1},
        {"2 3", 2},
    };
    // The empty error text matters as much as the value: "3*" and "2+" must count the missing
    // operand as 1 silently, giving 3*1 = 3 and 2+1 = 3.
    for (const Case& c : cases) {
        const Evaluated e = evaluateCapturing(c.text);
        EXPECT_DOUBLE_EQ(e.value, c.value) << c.text;
        EXPECT_EQ(e.errors, "") << c.text;
    }
}

TEST(Expression, ResultIsThePrintedValueWithSixSignificantDigits) {
    struct Case {
        const char* text;
        double printed;
        double exact;
    };
    // For example, 1234567 prints as 1.23457e+06, which reads back as 1234570, and 16777215 as
    // 1.67772e+07, which is 16777200. The exact form returns both unchanged.
    const Case cases[] = {
        {"pi", 3.14159, 3.141592653589793},
        {"e", 2.71828, 2.718281828459045},
        {"1/3", 0.333333, 1.0 / 3.0},
        {"1234567", 1234570, 1234567},
        {"0.123456789", 0.123457, 0.123456789},
        {"16777215", 16777200, 16777215},
        {"42", 42, 42},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(evaluateExpression(c.text), c.printed) << c.text;
        EXPECT_EQ(evaluateExpressionExact(c.text), c.exact) << c.text;
    }
}

TEST(Expression, VariablesLastAcrossCalls) {
    EXPECT_EQ(evaluateExpression("exprTestX=5"), 5);
    EXPECT_EQ(evaluateExpression("exprTestX*2"), 10);
    // The result is that of the first statement, 3, though the second gives 6. The next line shows
    // that both assignments of the chain took effect.
    EXPECT_EQ(evaluateExpression("exprTestY = exprTestZ = 3; exprTestY + exprTestZ"), 3);
    EXPECT_EQ(evaluateExpression("exprTestY + exprTestZ"), 6);
    // Reading an unknown name is no error and gives 0.
    EXPECT_EQ(evaluateExpression("exprTestNeverAssigned"), 0);
    EXPECT_EQ(evaluateExpression("exprTestNeverAssigned+1"), 1);
    // pi and e are reset at the start of every call.
    EXPECT_EQ(evaluateExpression("pi=3"), 3);
    // The assignment above lasted for its own call, since the constant is set again before this
    // one is evaluated.
    EXPECT_EQ(evaluateExpression("pi"), 3.14159);
    EXPECT_EQ(evaluateExpression("v2x = 4; v2x"), 4);
}

TEST(Expression, ErrorsGoToStandardErrorAndEndOnlyTheirStatement) {
    struct Case {
        const char* text;
        double value;
        const char* errors;
    };
    // After an error the rest of the statement is skipped up to the next ";" or line end. In
    // "1/0\n\n7" the first line end was already read when the division failed, so skipping stops
    // at the second one and 7 is evaluated. In "2#;5" the error comes before the ";" is read, so 5
    // survives.
    const Case cases[] = {
        {"1/0", 0, "attempt to divide by zero\n"},
        {"1/0;7", 0, "attempt to divide by zero\n"},  // the ";" was read before the error: 7 goes too
        {"1/0\n\n7", 7, "attempt to divide by zero\n"},
        {"1/(2-2)", 0, "attempt to divide by zero\n"},
        {"(1", 0, "syntax error:`)' expected\n"},
        {"*2", 0, "syntax error:primary expected\n"},
        {"a_b", 0, "syntax error:bad token\n"},
        {"2#;5", 5, "syntax error:bad token\n"},
        {".", 0, "syntax error:bad token\n"},
        {"\xC3\xA9", 0, "syntax error:bad token\n"},
        {"4;*;6", 4, "syntax error:primary expected\n"},
        {"1)", 1, ""},
        {"()", 0, "syntax error:primary expected\n"},
    };
    for (const Case& c : cases) {
        const Evaluated e = evaluateCapturing(c.text);
        EXPECT_EQ(e.value, c.value) << c.text;
        EXPECT_EQ(e.errors, c.errors) << c.text;
    }
}

TEST(Expression, FailingOrEmptyTextNeverReturnsAnEarlierResult) {
    for (const char* text : {"", "   ", ";", "\n;\n", "1/0", "*", "(1", "1/0;7"}) {
        // An evaluation with a known result comes first, so that a value left over from it would
        // show as 42 instead of 0. This is repeated for the exact form.
        EXPECT_EQ(evaluateExpression("42"), 42);
        EXPECT_EQ(evaluateCapturing(text).value, 0) << '"' << text << '"';
        EXPECT_EQ(evaluateExpression("42"), 42);
        EXPECT_EQ(evaluateCapturing(text, true).value, 0) << '"' << text << '"';
    }
    EXPECT_EQ(evaluateExpression(nullptr), 0);
}

TEST(Expression, NestingIsBounded) {
    const int deep = 100000;
    // Three ways to recurse without bound: parentheses, unary minus and chained assignment. Each
    // must end in an error message and 0 rather than exhaust the stack.
    for (const std::string& text : {std::string(deep, '(') + "1" + std::string(deep, ')'),
                                    std::string(deep, '-') + "1",
                                    [] {
                                        std::string chain;
                                        // `deep` needs no capture because it is a const int with a
                                        // constant initialiser.
                                        for (int i = 0; i < deep; ++i) chain += "exprTestChain=";
                                        return chain + "1";
                                    }()}) {
        const Evaluated e = evaluateCapturing(text);
        EXPECT_EQ(e.value, 0);
        EXPECT_EQ(e.errors, "syntax error:expression nested too deeply\n");
    }
    // Nesting of ordinary depth still works.
    EXPECT_EQ(evaluateExpression((std::string(100, '(') + "7" + std::string(100, ')')).c_str()), 7);
}

TEST(Expression, LargeAndSpecialValues) {
    EXPECT_EQ(evaluateExpression("1e999"), std::numeric_limits<double>::infinity());
    EXPECT_EQ(evaluateExpression("-1e999"), -std::numeric_limits<double>::infinity());
    // NaN compares unequal to everything, itself included, so EXPECT_EQ could not check it.
    EXPECT_TRUE(std::isnan(evaluateExpression("1e999-1e999")));
    EXPECT_TRUE(std::isnan(evaluateExpressionExact("1e999-1e999")));
    EXPECT_EQ(evaluateExpression("1e-999"), 0);
    // The number lies above 2^53 and has no exact double; parser and compiler must both round it
    // to the same nearest one.
    EXPECT_EQ(evaluateExpressionExact("123456789012345678"), 123456789012345678.0);
}

TEST(Expression, TheVariableTableIsBounded) {
    // In a child process: filling the table would change what later tests can assign.
    EXPECT_EXIT(
        {
            for (int i = 0; i < 10000; ++i) evaluateExpression(("fill" + std::to_string(i) + "=1").c_str());
            const bool refused = evaluateExpression("fresh=5") == 0 && evaluateExpression("fresh") == 0;
            const bool kept = evaluateExpression("fill10") == 1;  // assigned before the table filled
            const bool updates = evaluateExpression("fill10=2; fill10") == 2;
            std::exit(refused && kept && updates ? 0 : 1);
        },
        testing::ExitedWithCode(0), "syntax error:too many variables");
}
