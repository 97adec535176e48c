#pragma once
// The speech lock: one process-wide recursive mutex that serialises the opening of speech
// engines, voice selection and speaking stretches of every speech context on every thread. It
// is recursive for its holder, so that a notification handled while it is held (a done callback
// that speaks again) takes it again without blocking. Qiv_SAPI_Mutex is its scope guard.

class Qiv_SAPI_Mutex {
public:
    // Waits for the lock without a time limit (the lock is made on first use).
    Qiv_SAPI_Mutex();
    ~Qiv_SAPI_Mutex();
    Qiv_SAPI_Mutex(const Qiv_SAPI_Mutex&) = delete;
    Qiv_SAPI_Mutex& operator=(const Qiv_SAPI_Mutex&) = delete;
};
