// SPDX-License-Identifier: GPL-3.0-or-later
// Lecture d'un relevé dans un processus enfant : une faute d'une bibliothèque de lecture
// (libofx, libcsv) devant un fichier abîmé n'arrête que l'enfant, jamais le programme ni
// l'outil qui écrivent le registre. L'enfant est « kesmar-base --lire-releve ».
#pragma once

#include "releve.h"

#include <QString>

namespace kesmar::releves {

// Le relevé lu par l'enfant, vérifié. Lève ErreurReleve avec une phrase française complète,
// qui nomme le fichier et dit pourquoi (fichier illisible et sa ligne, enfant arrêté, réponse
// tronquée…) ; la phrase se montre telle quelle.
Releve LireReleveIsole(const QString &outil, const QString &chemin, const Options &options);

// L'outil kesmar-base : à côté du programme (installé), dans ../base (dossier de construction),
// ou dans le PATH. "" s'il est introuvable.
QString OutilLecteur(const QString &dossierProgramme);

}  // namespace kesmar::releves
