#include "speech/speech_lock.h"

#include <mutex>

namespace {

std::recursive_mutex& SpeechLock() {
    // Never destroyed: a worker may still hold it while the program ends.
    static std::recursive_mutex* lock = new std::recursive_mutex;
    return *lock;
}

}  // namespace

Qiv_SAPI_Mutex::Qiv_SAPI_Mutex() {
    SpeechLock().lock();
}

Qiv_SAPI_Mutex::~Qiv_SAPI_Mutex() {
    SpeechLock().unlock();
}
