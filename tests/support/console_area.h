#pragma once
// The console window's rectangle in absolute cells, found by probing where the
// console lets its cursor go (the cursor is put back afterwards).

struct ConsoleRect {
    int X1, Y1, X2, Y2;
};

ConsoleRect ConsoleWindowRect();
