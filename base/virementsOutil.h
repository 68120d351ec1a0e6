// SPDX-License-Identifier: GPL-3.0-or-later
// kesmar-base virement lier|delier et virements : les virements entre comptes d'un registre.
#pragma once

#include <QStringList>
#include <QTextStream>

namespace kesmar {
class Base;
}

namespace kesmar::outil {

// a : les arguments après « virement » (lier FICHIER ID_RETRAIT ID_DEPOT, delier FICHIER ID).
int CommandeVirement(const QStringList &a, QTextStream &sortie);
// a : les arguments après « virements » (FICHIER) : un virement par ligne, séparé par des tabulations.
int CommandeVirements(const QStringList &a, QTextStream &sortie);
// Pour « verifier » : les liens dont une ligne a disparu ou dont les côtés ne s'accordent plus ;
// --reparer les délie. Rend le nombre de problèmes qui restent.
int VerifierVirements(Base &base, bool reparer, QTextStream &sortie);

}  // namespace kesmar::outil
