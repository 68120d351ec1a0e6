// SPDX-License-Identifier: GPL-3.0-or-later
// Programme kesmar : registre de transactions bancaires.
#include "boites.h"
#include "canal.h"
#include "demarrage.h"
#include "frmKesmar.h"
#include "frmPeriodiquesDues.h"
#include "modBD.h"
#include "verrou.h"

#include <QApplication>
#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocale>
#include <QTimer>
#include <QTranslator>

int main(int argc, char *argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("kesmar"));

    kesmar::AppliquerApparence();

    // Les boutons standard de Qt en français.
    QTranslator traduction;
    if (traduction.load(QLocale(QLocale::French), QStringLiteral("qtbase"), QStringLiteral("_"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&traduction);

    // Le fichier de données : Transactions.db dans le dossier du programme, ou celui donné en argument.
    const QStringList args = QApplication::arguments();
    const QString chemin = args.size() > 1
                               ? QDir::current().absoluteFilePath(args.at(1))
                               : QDir(QApplication::applicationDirPath()).filePath(QStringLiteral("Transactions.db"));

    kesmar::BoitesQt boites;

    // Un ancien Transactions.mdb à la place du fichier de données : proposé à la conversion.
    kesmar::ConvertisseurProcessus convertisseur(kesmar::TrouverOutilBase(QApplication::applicationDirPath()));
    if (!kesmar::PreparerFichierDonnees(chemin, boites, convertisseur)) return 1;

    // Un seul kesmar par registre : un second démarrage sur le même fichier montre la
    // fenêtre du premier et s'arrête. Pris après la conversion, que fait kesmar-base.
    kesmar::VerrouRegistre verrou(chemin);
    auto etat = verrou.Prendre();
    if (etat == kesmar::VerrouRegistre::Etat::Outil) etat = verrou.Prendre(5000);
    if (etat == kesmar::VerrouRegistre::Etat::Outil) {
        boites.Afficher(nullptr, kesmar::BoitesMessages::Icone::Information, QStringLiteral("Information"),
                        QStringLiteral("« %1 » est en cours de modification par kesmar-base ; réessayez dans un instant.")
                            .arg(QFileInfo(chemin).fileName()));
        return 0;
    }
    if (etat == kesmar::VerrouRegistre::Etat::Programme) {
        if (!kesmar::DemanderDeMontrer(chemin))
            boites.Afficher(nullptr, kesmar::BoitesMessages::Icone::Information, QStringLiteral("Information"),
                            QStringLiteral("« %1 » est déjà ouvert dans kesmar.").arg(QFileInfo(chemin).fileName()));
        return 0;
    }
    // (Etat::Impossible : sans dossier pour le verrou, le programme s'ouvre quand même.)
    kesmar::CanalProgramme canal(chemin);
    canal.Ecouter();


    kesmar::ModBD bd(chemin);
    kesmar::frmKesmar fenetre(bd, boites);
    if (!fenetre.Form_Load()) return 1;
    fenetre.show();
    QObject::connect(&canal, &kesmar::CanalProgramme::montrer, &fenetre, [&fenetre] {
        fenetre.setWindowState(fenetre.windowState() & ~Qt::WindowMinimized);
        fenetre.raise();
        fenetre.activateWindow();
    });

    // La copie de sécurité du jour, une fois la fenêtre montrée, sans la bloquer.
    kesmar::SauvegardeQuotidienne sauvegarde(chemin, boites, &fenetre);
    QTimer::singleShot(0, &sauvegarde, [&sauvegarde] { sauvegarde.Demarrer(QDate::currentDate()); });
    // Puis, la copie finie, les opérations périodiques dues.
    new kesmar::AttentePeriodiques(bd, boites, fenetre, sauvegarde);
    return QApplication::exec();
}
