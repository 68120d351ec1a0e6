// SPDX-License-Identifier: GPL-3.0-or-later
// kesmar-bench-lecteur FICHIER.db : l'enfant des mesures de la conversion. Lit le fichier
// généré comme l'enfant de kesmar-base lit un ancien fichier, et renvoie la même réponse.
#include "lecteurConversion.h"

#include "enfant.h"
#include "lectureEnfant.h"
#include "sqlite.h"

#include <QCoreApplication>

namespace kesmar::mesures {

outil::AncienneBase LireCommeAncienne(const QString &chemin) {
    Base b(chemin);
    outil::AncienneBase a;
    a.format = QStringLiteral("Jet 4");
    for (auto [table, cible] : {std::pair{QStringLiteral("Compte"), &a.comptes}, std::pair{QStringLiteral("Categorie"), &a.categories}}) {
        Instruction i(b, QStringLiteral("SELECT id, nom FROM %1").arg(table));
        while (i.step()) cible->push_back({i.colonne(0), Valeur(i.colonne(1).versTexte())});
    }
    // Les textes en QString, comme les rend le lecteur de libmdb.
    const auto v = [&](Instruction &i, int k) { return i.colonne(k).estTexte() ? Valeur(i.colonne(k).versTexte()) : i.colonne(k); };
    Instruction i(b, QStringLiteral("SELECT IndexTransaction, DateTransaction, DetailsTransaction, TypeTransaction, "
                                    "MontantTransaction, idCompte, idCategorie FROM Transactions"));
    while (i.step()) a.transactions.push_back({v(i, 0), v(i, 1), v(i, 2), v(i, 3), v(i, 4), v(i, 5), v(i, 6)});
    return a;
}

}  // namespace kesmar::mesures

#ifdef KESMAR_LECTEUR_MAIN
int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    if (argc != 2) return 2;
    std::FILE *canal = kesmar::enfant::ReserverSortieReponse();
    const QByteArray r = kesmar::outil::EncoderAncienneBase(kesmar::mesures::LireCommeAncienne(QString::fromLocal8Bit(argv[1])));
    return kesmar::enfant::EcrireReponse(canal, r) ? 0 : 1;
}
#endif
