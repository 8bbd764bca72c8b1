#include "framework/core/Expression.h"
#include "framework/xml/XmlDocument.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

// Plug-in instances may be created on different host threads, and each reads its layout
// through the evaluator's process-wide variables: calls take turns.
TEST(ExpressionThreads, ConcurrentCallsShareTheVariablesSafely) {
    evaluateExpressionExact("sharedVar = 0");  // the variables outlive a run of the test
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t, &wrong] {
            const std::string assign = "threadVar" + std::to_string(t) + "=";
            for (int i = 0; i < 2000; ++i) {
                const std::string text = assign + std::to_string(i) + "; sharedVar = sharedVar + 1";
                if (evaluateExpressionExact(text.c_str()) != i) ++wrong;
                if (evaluateExpression("(2+3)*4") != 20) ++wrong;
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(evaluateExpressionExact("sharedVar"), 8000);
}

// Documents share nothing writable: separate documents parse and write on separate threads.
TEST(XmlThreads, SeparateDocumentsOnSeparateThreads) {
    const std::string xml =
        "<!DOCTYPE r [<!ENTITY w \"word\"><!ATTLIST r k CDATA 'v'>]>"
        "<r a=\"&w;\">&w;&lt;<c/>&#65;</r>";
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 500; ++i) {
                XMLRoot* doc = xmlParseCopy(xml.data(), xml.size());
                char* text = xmlToString(doc);
                if (std::strcmp(text, "<r a=\"word\" k=\"v\">word&lt;<c></c>A</r>") != 0) ++wrong;
                std::free(text);
                xmlFree(doc);
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(wrong.load(), 0);
}
