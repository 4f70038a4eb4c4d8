// A fixed set of database connections handed to one caller at a time.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

namespace ranking {

template <typename Conn>
class ConnectionPool {
public:
    void add(std::unique_ptr<Conn> c) { _free.push_back(std::move(c)); }
    size_t size() const { return _free.size(); }

    // Waits until a connection is free; hands it back when the lease ends.
    class Lease {
    public:
        Lease(ConnectionPool& pool, std::unique_ptr<Conn> c) : _pool(pool), _conn(std::move(c)) {}
        ~Lease() { _pool.giveBack(std::move(_conn)); }
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;
        Conn* operator->() const { return _conn.get(); }
        Conn& operator*() const { return *_conn; }

    private:
        ConnectionPool& _pool;
        std::unique_ptr<Conn> _conn;
    };

    Lease take() {
        std::unique_lock<std::mutex> lock(_mutex);
        _wake.wait(lock, [this] { return !_free.empty(); });
        std::unique_ptr<Conn> c = std::move(_free.back());
        _free.pop_back();
        return Lease(*this, std::move(c));
    }

private:
    void giveBack(std::unique_ptr<Conn> c) {
        {
            std::lock_guard<std::mutex> lock(_mutex);
            _free.push_back(std::move(c));
        }
        _wake.notify_one();
    }

    std::mutex _mutex;
    std::condition_variable _wake;
    std::vector<std::unique_ptr<Conn>> _free;
};

}  // namespace ranking
