#pragma once
// The import window's file progress bar as the writers see it: a position from 0 to width, or
// -1 to hide the bar. The window repaints and processes pending messages when it changes, and
// when a step that moves no bar asks it to answer.

struct FileProgressBar {
    void* userData = nullptr;
    void (*set)(void* userData, int position) = nullptr;
    // Lets the window answer (process its pending messages) inside a long step; never throws.
    void (*answer)(void* userData) = nullptr;
    int width = 1000;
    int last = -1;
    // Called between the pieces of long work that has no pieces of text (the source copy); may
    // throw to stop the book. Null: the work runs through.
    void (*poll)(void* userData) = nullptr;

    // Shows index of count (fraction dropped), calling the window only when the bar moves.
    void Show(long long index, long long count) {
        if (set == nullptr || count <= 0) return;
        const int position = int(width * index / count);
        if (position == last) return;
        last = position;
        set(userData, position);
    }
    void Answer() {
        if (answer != nullptr) answer(userData);
    }
    void Poll() const {
        if (poll != nullptr) poll(userData);
    }
    void Hide() {
        last = -1;
        if (set != nullptr) set(userData, -1);
    }
};
