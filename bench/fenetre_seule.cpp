// SPDX-License-Identifier: GPL-3.0-or-later
// Entre le plancher et le programme : la vraie fenêtre principale, montrée sans ouvrir de
// fichier (ni verrou, ni canal, ni SQLite). Son écart au plancher est ce que coûtent ses
// contrôles seuls ; le reste de l'écart du registre vide vient du fichier.
#include "boites.h"
#include "frmKesmar.h"
#include "modBD.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

int main(int argc, char *argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("kesmar"));
    kesmar::AppliquerApparence();
    // Comme le programme : les boutons standard de Qt en français.
    QTranslator traduction;
    if (traduction.load(QLocale(QLocale::French), QStringLiteral("qtbase"), QStringLiteral("_"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&traduction);
    kesmar::BoitesQt boites;
    kesmar::ModBD bd(QStringLiteral("/nonexistent/jamais-ouvert.db"));  // jamais ouvert
    kesmar::frmKesmar fenetre(bd, boites);
    fenetre.show();
    return QApplication::exec();
}
