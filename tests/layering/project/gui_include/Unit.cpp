// A widget header in the model: the include guard refuses it.
#include <QString>
#include <QLineEdit>
