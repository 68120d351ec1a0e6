// SPDX-License-Identifier: GPL-3.0-or-later
// kesmar-memoire FICHIER SORTIE : le programme tel qu'au travail (fenêtre principale
// montrée, liste ouverte sur l'année la plus récente), puis le nombre de lignes listées
// écrit dans SORTIE. Le parent lit le pic de mémoire de ce processus (getrusage).
#include "boites.h"
#include "frmKesmar.h"
#include "frmTransactions.h"
#include "modBD.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QFile>

#include <cstdio>

using namespace kesmar;

namespace {
// Une boîte inattendue ne doit pas bloquer la mesure : elle est écrite et le processus échoue.
class BoitesMuettes : public BoitesMessages {
public:
    bool erreur = false;
    void Afficher(QWidget *, Icone icone, const QString &, const QString &texte) override {
        if (icone == Icone::Information) return;
        std::fprintf(stderr, "kesmar-memoire : %s\n", qPrintable(texte));
        erreur = true;
    }
    bool DemanderOuiNon(QWidget *, const QString &, const QString &) override { return false; }
};
}  // namespace

int main(int argc, char *argv[]) {
    if (argc != 3) {
        std::fprintf(stderr, "Usage : kesmar-memoire FICHIER SORTIE\n");
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    int qargc = 1;
    QApplication app(qargc, argv);
    AppliquerApparence();
    ModBD bd(QString::fromLocal8Bit(argv[1]));
    BoitesMuettes boites;
    frmKesmar fenetre(bd, boites);
    if (!fenetre.Form_Load()) return 1;
    fenetre.show();
    QCoreApplication::processEvents();
    fenetre.mnuListerTransactions_Click();
    QCoreApplication::processEvents();
    if (boites.erreur) return 1;

    // Les lignes que montre la liste, quel que soit le contrôle qui la porte.
    long long lignes = 0;
    if (frmTransactions *liste = fenetre.fenetreListe())
        for (QAbstractItemView *vue : liste->findChildren<QAbstractItemView *>())
            if (vue->model()) lignes = std::max<long long>(lignes, vue->model()->rowCount());
    QFile sortie(QString::fromLocal8Bit(argv[2]));
    if (!sortie.open(QIODevice::WriteOnly)) return 1;
    sortie.write(QByteArray::number(lignes) + '\n');
    return 0;
}
