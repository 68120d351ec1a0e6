// SPDX-License-Identifier: GPL-3.0-or-later
// « kesmar-base chercher » : la recherche du programme, en lecture seule, lignes séparées par
// des tabulations.
#pragma once

#include <QStringList>
#include <QTextStream>

namespace kesmar {
class Base;
}

namespace kesmar::outil {

// Texte de « kesmar-base chercher --help ».
extern const char *const kAideChercher;

// arguments : ce qui suit « chercher ». Lève Refus (code 2) pour une commande mal écrite.
int Chercher(const QStringList &arguments, QTextStream &sortie);

}  // namespace kesmar::outil
