// A row field coded by Qt instead of the table format: refused.
#include <QString>
QByteArray Field(const QString& text)
{
    return text.toUtf8();
}
