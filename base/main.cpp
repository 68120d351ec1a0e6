// SPDX-License-Identifier: GPL-3.0-or-later
// kesmar-base : créer et tenir le fichier de données de kesmar.
#include "commandes.h"
#include "enfant.h"
#include "lectureEnfant.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    // Le nom inscrit dans le verrou d'un registre : kesmar attend une commande de l'outil
    // au lieu de dire le fichier ouvert ailleurs.
    QCoreApplication::setApplicationName(QStringLiteral("kesmar-base"));
    QTextStream sortie(stdout);
    QTextStream erreurs(stderr);
#ifdef KESMAR_ESSAIS
    // L'outil construit pour les tests seulement : la panne que son lecteur doit jouer.
    kesmar::enfant::PoserEssai(qgetenv("KESMAR_ENFANT_ESSAI"));
#endif
    QStringList args = QCoreApplication::arguments();
    args.removeFirst();
    // Le mode caché où l'ancien fichier est lu pour un parent (sortie binaire, sans QTextStream).
    if (!args.isEmpty() && args.first() == kesmar::outil::kModeLireMdb) return kesmar::outil::LireMdbPourParent(args.mid(1));
    const int code = kesmar::outil::Executer(args, sortie, erreurs);
    sortie.flush();
    erreurs.flush();
    return code;
}
