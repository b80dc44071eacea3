/*
 * Computes the password digest stored in the "user" table and keeps the one global TParolClass,
 * created on the first counted start (after CRCunit starts) and deleted on the last finish.
 */
#include "ParolUnit.h"

#include "CRCunit.h"

#include "wpExceptions.h"
#include "wpTypes.h"

#include <QByteArray>

namespace {

int GUnitStarts = 0;
TParolClass* GParolClass = nullptr;

} // namespace

QString TParolClass::PasswordDigest(const QString& password) const
{
    // Little-endian UTF-16 written out byte by byte, whatever the machine.
    const qsizetype units = password.size();
    QByteArray bytes;
    bytes.reserve(units * 2);
    for (QChar c : password) {
        bytes.append(char(c.unicode() & 0xFF));
        bytes.append(char(c.unicode() >> 8));
    }
    // Only `units` bytes, half the buffer, enter the CRC: for "ab" the bytes are 61 00 62 00 and
    // the CRC covers 61 00. Changing this invalidates every stored digest.
    const uint32_t crc = Crc32(bytes.constData(), size_t(units));
    return IntToWideStr(int64_t(crc));
}

TParolClass& ParolClass()
{
    KD_ASSERT(GParolClass != nullptr, "ParolUnit is not started");
    return *GParolClass;
}

void ParolUnit_Initialize()
{
    // Only the first start creates the instance; later starts only add to the count.
    if (GUnitStarts++ > 0)
        return;
    CRCunit_Initialize();
    GParolClass = new TParolClass;
}

void ParolUnit_Finalize()
{
    // A finish without a start does nothing; only the last finish frees the instance.
    if (GUnitStarts == 0 || --GUnitStarts > 0)
        return;
    delete GParolClass;
    GParolClass = nullptr;
    // CRCunit stops after the instance is gone, the reverse of the start order.
    CRCunit_Finalize();
}
