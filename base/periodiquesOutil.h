// SPDX-License-Identifier: GPL-3.0-or-later
// kesmar-base periodiques : lister les opérations périodiques et écrire celles qui sont dues.
#pragma once

#include <QStringList>
#include <QTextStream>

namespace kesmar::outil {

// a : les arguments après « periodiques » (FICHIER [--enregistrer] [--jusqua AAAA-MM-JJ]).
int CommandePeriodiques(const QStringList &a, QTextStream &sortie);

}  // namespace kesmar::outil
