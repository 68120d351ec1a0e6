// SPDX-License-Identifier: GPL-3.0-or-later
// Lancer une commande de kesmar-base dans le test même, sorties gardées.
#pragma once

#include "commandes.h"

#include <QString>
#include <QStringList>
#include <QTextStream>

namespace kesmar::test {

struct Sortie {
    int code;
    QString out, err;
};

inline Sortie lancer(const QStringList &args) {
    QString out, err;
    QTextStream so(&out), se(&err);
    const int code = outil::Executer(args, so, se);
    so.flush();
    se.flush();
    return {code, out, err};
}

}  // namespace kesmar::test
