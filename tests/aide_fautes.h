// SPDX-License-Identifier: GPL-3.0-or-later
// Une écriture sous chaque faute d'entrée-sortie possible : tout ou rien, jamais un mélange.
#pragma once

#include "modBD.h"
#include "vfs_fautes.h"

#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>

namespace kesmar::test {

// « faire » rejoué sur une copie du modèle, la n-ième opération du genre en faute, pour n = 1, 2…
// jusqu'à ce qu'aucune ne tombe. Après chaque essai, le fichier (vu par « contenu ») est celui
// d'avant si l'échec a été annoncé (en français), celui d'après si le succès l'a été. « points » :
// fautes essayées. Un échec de vérification sort de la fonction (QTest::currentTestFailed()).
inline void ChaqueFauteToutOuRien(const QString &modele, int genre, int panne, const std::function<void(ModBD &)> &faire,
                                  const std::function<QStringList(const QString &)> &contenu, int &points) {
    points = 0;
    const QStringList avant = contenu(modele);
    QStringList apres;
    QTemporaryDir dossier;
    const QString chemin = dossier.filePath(QStringLiteral("essai.db"));
    const auto copier = [&] {
        QFile::remove(chemin);
        QFile::remove(chemin + QStringLiteral("-journal"));
        return QFile::copy(modele, chemin);
    };
    {
        QVERIFY(copier());
        ModBD bd(chemin);
        QVERIFY(bd.OuvrirBase());
        faire(bd);
        apres = contenu(chemin);
    }
    QVERIFY(apres != avant);

    for (int n = 1; n < 10000; ++n) {
        QVERIFY(copier());
        bool reussie = false;
        {
            ModBD bd(chemin);
            QVERIFY(bd.OuvrirBase());
            fautes::Armer(fautes::Genre(genre), n, fautes::Panne(panne), false);
            try {
                faire(bd);
                reussie = true;
            } catch (const ErreurBD &e) {
                const QString m = ExpliquerErreur(e);
                QVERIFY2(m.contains(QStringLiteral("erreur de lecture ou d'écriture")) ||
                             m.contains(QStringLiteral("disque est plein")),
                         qPrintable(m));
            }
            fautes::Desarmer();
        }
        if (!fautes::Declenchee()) {
            QVERIFY(reussie);
            break;
        }
        ++points;
        const QStringList vu = contenu(chemin);
        QVERIFY2(vu == (reussie ? apres : avant),
                 qPrintable(QStringLiteral("faute n° %1 : %2").arg(n).arg(reussie ? "succès annoncé" : "échec annoncé")));
    }
}

}  // namespace kesmar::test
