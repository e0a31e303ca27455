#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QtEndian>
#include <bit>
#include <cstring>
#include <type_traits>

// Numbers in big-endian byte order, written onto the end of a byte array and read from a view
// of one. Floating-point numbers travel as the bits of their IEEE 754 form.
class BigEndianWriter {
public:
    explicit BigEndianWriter(QByteArray& out) : out_(out) {}

    template <class T>
    void put(T value) {
        if constexpr (std::is_same_v<T, float>) {
            put(std::bit_cast<quint32>(value));
        } else if constexpr (std::is_same_v<T, double>) {
            put(std::bit_cast<quint64>(value));
        } else {
            const T big = qToBigEndian(value);
            out_.append(reinterpret_cast<const char*>(&big), sizeof big);
        }
    }
    void putRaw(const char* data, qsizetype size) { out_.append(data, size); }

private:
    QByteArray& out_;
};

// Any read past the end fails, and every read after a failure gives zero: a caller checks ok()
// once after a group of reads.
class BigEndianReader {
public:
    explicit BigEndianReader(QByteArrayView bytes)
        : at_(bytes.constData()), end_(bytes.constData() + bytes.size()) {}

    bool ok() const { return ok_; }
    void fail() { ok_ = false; }
    qsizetype left() const { return ok_ ? end_ - at_ : 0; }
    bool atEnd() const { return ok_ && at_ == end_; }

    template <class T>
    T get() {
        if constexpr (std::is_same_v<T, float>) {
            return std::bit_cast<float>(get<quint32>());
        } else if constexpr (std::is_same_v<T, double>) {
            return std::bit_cast<double>(get<quint64>());
        } else {
            if (!ok_ || end_ - at_ < qsizetype(sizeof(T))) {
                ok_ = false;
                return T{};
            }
            T big;
            std::memcpy(&big, at_, sizeof big);
            at_ += sizeof big;
            return qFromBigEndian(big);
        }
    }

    // The next size bytes, or an empty view when fewer are left.
    QByteArrayView take(qsizetype size) {
        if (!ok_ || size < 0 || end_ - at_ < size) {
            ok_ = false;
            return {};
        }
        const QByteArrayView taken(at_, size);
        at_ += size;
        return taken;
    }

private:
    const char* at_;
    const char* end_;
    bool ok_ = true;
};
