/*
 * Maps mutexes and semaphores to their POSIX counterparts, and futexes to the Linux system call.
 * The native mutex remembers its kind, so the init function alone decides whether its owner may
 * lock again, and the recursive and priority variants forward the rest to the plain functions.
 */
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

#include "platform/include/tavos.h"

void tavos_mutex_init(tavos_mutex_t* mutex) { pthread_mutex_init(&mutex->native, nullptr); }
void tavos_mutex_lock(tavos_mutex_t* mutex) { pthread_mutex_lock(&mutex->native); }
// Zero means that the lock was taken; otherwise this is an error number such as EBUSY.
int tavos_mutex_try_lock(tavos_mutex_t* mutex) { return pthread_mutex_trylock(&mutex->native); }
void tavos_mutex_unlock(tavos_mutex_t* mutex) { pthread_mutex_unlock(&mutex->native); }
void tavos_mutex_destroy(tavos_mutex_t* mutex) { pthread_mutex_destroy(&mutex->native); }

void tavos_rmutex_init(tavos_mutex_t* mutex) {
  pthread_mutexattr_t attr;
  pthread_mutexattr_init(&attr);
  pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
  // The mutex takes its type from `attr` here, so `attr` can go right after.
  pthread_mutex_init(&mutex->native, &attr);
  pthread_mutexattr_destroy(&attr);
}
void tavos_rmutex_lock(tavos_mutex_t* mutex) { tavos_mutex_lock(mutex); }
int tavos_rmutex_try_lock(tavos_mutex_t* mutex) { return tavos_mutex_try_lock(mutex); }
void tavos_rmutex_unlock(tavos_mutex_t* mutex) { tavos_mutex_unlock(mutex); }
void tavos_rmutex_destroy(tavos_mutex_t* mutex) { tavos_mutex_destroy(mutex); }

// Priorities are never applied, so there is none to inherit.
void tavos_pimutex_init(tavos_mutex_t* mutex) { tavos_mutex_init(mutex); }
void tavos_pimutex_lock(tavos_mutex_t* mutex) { tavos_mutex_lock(mutex); }
int tavos_pimutex_try_lock(tavos_mutex_t* mutex) { return tavos_mutex_try_lock(mutex); }
void tavos_pimutex_unlock(tavos_mutex_t* mutex) { tavos_mutex_unlock(mutex); }
void tavos_pimutex_destroy(tavos_mutex_t* mutex) { tavos_mutex_destroy(mutex); }

void tavos_sem_init(tavos_sem_t* sem, uint32_t count) { sem_init(&sem->native, 0, count); }
void tavos_sem_up(tavos_sem_t* sem) { sem_post(&sem->native); }
int tavos_sem_try_down(tavos_sem_t* sem) { return sem_trywait(&sem->native); }
void tavos_sem_destroy(tavos_sem_t* sem) { sem_destroy(&sem->native); }

void tavos_sem_down(tavos_sem_t* sem) {
  // A signal handler can interrupt the wait. Without the retry the caller would go on without
  // having taken a count.
  while (sem_wait(&sem->native) != 0 && errno == EINTR) {
  }
}

void tavos_futex_wait(uint32_t* word, uint32_t expected) {
  // The kernel sleeps only if the word still equals `expected`, so a change just before the call
  // is not missed. A return proves nothing about the word, so callers must read it again.
  syscall(SYS_futex, word, FUTEX_WAIT_PRIVATE, expected, nullptr, nullptr, 0);
}

void tavos_futex_wake(uint32_t* word, int count) {
  syscall(SYS_futex, word, FUTEX_WAKE_PRIVATE, count, nullptr, nullptr, 0);
}
