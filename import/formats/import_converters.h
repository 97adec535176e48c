#pragma once
// The office converters the import window holds. Conversions through Word and OpenOffice are
// not built yet: these start no office application, and letting go of them only clears the
// mark of one having been started.

// Word automation: Quit ends Word only when this converter started it.
class QivDocConverter {
public:
    void Quit() { wordStarted = false; }
    bool wordStarted = false;
};

// OpenOffice automation: OpenDocTerminate asks a started office to end.
class QivOpenDocConverter {
public:
    void OpenDocTerminate() { officeStarted = false; }
    bool officeStarted = false;
};
