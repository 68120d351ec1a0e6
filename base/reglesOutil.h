// SPDX-License-Identifier: GPL-3.0-or-later
// kesmar-base regles : lister, ajouter, supprimer et appliquer les règles de catégories.
#pragma once

#include <QStringList>
#include <QTextStream>

namespace kesmar {
class Base;
}

namespace kesmar::outil {

// a : les arguments après « regles » (FICHIER, ou ajouter|supprimer|appliquer FICHIER …).
int CommandeRegles(const QStringList &a, QTextStream &sortie);

// Pour « verifier » : ce que le registre a appris suit-il le fichier (le sceau ; recompté ligne à
// ligne avec complet ou reparer) ? --reparer le refait, ou le fait s'il est absent et qu'une
// transaction a une catégorie. Rend le nombre de problèmes (un sceau en retard n'en est pas un :
// la prochaine écriture refait).
int VerifierApprentissage(Base &base, bool reparer, bool complet, QTextStream &sortie);

}  // namespace kesmar::outil
