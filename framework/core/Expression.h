// The desk calculator behind numeric layout and definition attributes: numbers, variables
// with assignment (kept for the life of the process), "pi", "e", + - * /, unary minus and
// parentheses; statements separated by ";" or line feeds. Errors go to standard error and
// never reach the caller.
#pragma once

// The first statement's value as the calculator prints it (6 significant digits, read back);
// 0 when no statement produced a value. User-interface thread (calls are serialised).
double evaluateExpression(const char* text);

// The same evaluation, with the first statement's value in full double precision; used by
// the attribute readers so that written values read back unchanged. User-interface thread.
double evaluateExpressionExact(const char* text);
