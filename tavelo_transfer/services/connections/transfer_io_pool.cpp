/*
 * Builds one shared pool on first use, with at most four threads, and never deletes it.
 */
#include "transfer_io_pool.h"

namespace tavelo::lan {

QThreadPool& transferIoPool()
{
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool;
        p->setMaxThreadCount(4);
        p->setExpiryTimeout(30'000);
        return p;
    }();
    return *pool;
}

} // namespace tavelo::lan
