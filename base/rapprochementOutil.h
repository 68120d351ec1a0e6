// SPDX-License-Identifier: GPL-3.0-or-later
// kesmar-base rapprochement : les rapprochements d'un compte et ses transactions pointées.
#pragma once

#include <QStringList>
#include <QTextStream>

namespace kesmar::outil {

// a : les arguments après « rapprochement » (FICHIER --compte ID).
int CommandeRapprochement(const QStringList &a, QTextStream &sortie);

}  // namespace kesmar::outil
