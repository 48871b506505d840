#pragma once
// A ring buffer of fixed capacity: pushing into a full queue overwrites the oldest element.
// Index 0 is the oldest element held.
//
//   CircleQueue<float> speeds(5);
//   speeds.Push(12.0f);
//   float newest = speeds.TailValue();
#include <sstream>
#include <string>
#include <vector>

namespace game {

template <class T>
class CircleQueue {
public:
    explicit CircleQueue(int cap) : data(static_cast<size_t>(cap > 0 ? cap : 1)) {}

    std::vector<T> data;  // its length is the capacity
    int head = 0;         // the oldest element
    int tail = 0;         // where the next element goes
    int size = 0;

    int capacity() const { return static_cast<int>(data.size()); }
    int Count() const { return size; }

    void Push(const T& value) {
        data[static_cast<size_t>(tail)] = value;
        tail = NextIndex(tail);
        if (size == capacity())
            head = tail;  // the oldest was overwritten
        else
            ++size;
    }

    bool Pop(T& value) {
        if (size == 0) {
            value = T();
            return false;
        }
        value = data[static_cast<size_t>(head)];
        data[static_cast<size_t>(head)] = T();
        head = NextIndex(head);
        --size;
        return true;
    }
    T Pop() {
        T v{};
        Pop(v);
        return v;
    }

    // Position idx from the oldest; not checked against the count.
    T& operator[](int idx) { return data[static_cast<size_t>(wrap(head + idx))]; }
    const T& operator[](int idx) const { return data[static_cast<size_t>(wrap(head + idx))]; }

    int NextIndex(int i) const { return i + 1 >= capacity() ? 0 : i + 1; }
    int PrevIndex(int i) const { return i == 0 ? capacity() - 1 : i - 1; }

    T TailValue() const { return size == 0 ? T() : data[static_cast<size_t>(PrevIndex(tail))]; }
    T FrontValue() const { return size == 0 ? T() : data[static_cast<size_t>(head)]; }

    // "CircleQueue { a, b, ... }" over every slot, held or not.
    std::string ToString() const {
        std::ostringstream out;
        out << "CircleQueue { ";
        for (size_t i = 0; i < data.size(); ++i) {
            if (i) out << ", ";
            out << data[i];
        }
        out << " }";
        return out.str();
    }

private:
    int wrap(int i) const {
        const int c = capacity();
        i %= c;
        return i < 0 ? i + c : i;
    }
};

}  // namespace game
