// SPDX-License-Identifier: GPL-3.0-or-later
// Programme kesmar : registre de transactions bancaires.
#include "boites.h"
#include "canal.h"
#include "demarrage.h"
#include "emplacement.h"
#include "frmBienvenue.h"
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

#include <cstdio>
#include <cstring>

namespace {

const char *const kAide =
    "Usage : kesmar [FICHIER]\n"
    "Registre de transactions bancaires : dépôts, retraits et soldes de vos comptes.\n"
    "\n"
    "Sans FICHIER, kesmar ouvre Transactions.db dans son propre dossier s'il y en a un\n"
    "(une copie portable ouvre le sien), sinon le registre ouvert la dernière fois, sinon\n"
    "~/.local/share/kesmar/Transactions.db ($XDG_DATA_HOME/kesmar/). S'il n'en trouve aucun,\n"
    "une fenêtre d'accueil propose d'en créer un, de convertir un ancien fichier Access ou\n"
    "d'ouvrir un registre existant.\n"
    "\n"
    "  --help       affiche cette aide\n"
    "  --version    affiche la version\n"
    "\n"
    "Les comptes et les catégories se tiennent aussi avec kesmar-base (kesmar-base --help).\n";

// Les options de la ligne de commande, avant toute fenêtre : elles marchent sans écran.
// Renvoie le code de sortie, ou -1 pour démarrer.
int options(int argc, char *argv[]) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(kAide, stdout);
            return 0;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("kesmar %s\nLicence GPL-3.0-or-later : logiciel libre, sans garantie.\n", KESMAR_VERSION);
            return 0;
        }
        if (std::strncmp(argv[i], "--", 2) == 0 && std::strlen(argv[i]) > 2) {
            std::fprintf(stderr, "Option inconnue « %s » (voir kesmar --help).\n", argv[i]);
            return 2;
        }
    }
    return -1;
}

}  // namespace

int main(int argc, char *argv[]) {
    if (const int code = options(argc, argv); code >= 0) return code;

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("kesmar"));
    QApplication::setApplicationVersion(QStringLiteral(KESMAR_VERSION));
    QApplication::setDesktopFileName(QStringLiteral("fr.kesmar.kesmar"));

    kesmar::AppliquerApparence();

    // Les boutons standard de Qt en français.
    QTranslator traduction;
    if (traduction.load(QLocale(QLocale::French), QStringLiteral("qtbase"), QStringLiteral("_"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&traduction);

    kesmar::BoitesQt boites;
    kesmar::ConvertisseurProcessus convertisseur(kesmar::TrouverOutilBase(QApplication::applicationDirPath()));

    // 1. Le registre : nommé, dans le dossier du programme, retenu, ou à la place habituelle.
    QStringList arguments = QApplication::arguments();
    arguments.removeFirst();
    const kesmar::Emplacement emplacement = kesmar::TrouverRegistre(arguments, QApplication::applicationDirPath());
    QString chemin = emplacement.chemin;
    if (kesmar::AccueilNecessaire(emplacement)) {
        // Rien trouvé (ou le registre retenu manque) : l'accueil, sans terminal.
        kesmar::ChoixFichiersQt choix;
        kesmar::frmBienvenue accueil(boites, convertisseur, choix, kesmar::RegistreParDefaut(),
                                     emplacement.dernierIntrouvable);
        if (accueil.exec() != QDialog::Accepted) return 0;
        chemin = accueil.registre();
    } else if (!kesmar::PreparerFichierDonnees(chemin, boites, convertisseur)) {
        // Un ancien Transactions.mdb à la place du fichier de données : proposé à la conversion.
        return 1;
    }

    // 2. Un seul kesmar par registre : un second démarrage sur le même fichier montre la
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
        if (kesmar::DemanderDeMontrer(chemin)) return 0;
        // Pas de réponse : le premier s'est peut-être fermé entre-temps, son verrou est libre.
        etat = verrou.Prendre();
        if (etat == kesmar::VerrouRegistre::Etat::Programme || etat == kesmar::VerrouRegistre::Etat::Outil) {
            boites.Afficher(nullptr, kesmar::BoitesMessages::Icone::Information, QStringLiteral("Information"),
                            QStringLiteral("« %1 » est déjà ouvert dans kesmar.").arg(QFileInfo(chemin).fileName()));
            return 0;
        }
    }
    // (Etat::Impossible : sans dossier pour le verrou, le programme s'ouvre quand même.)
    kesmar::CanalProgramme canal(chemin);
    canal.Ecouter();

    // 3. La fenêtre principale, montrée une fois ses chiffres remplis.
    kesmar::ModBD bd(chemin);
    kesmar::frmKesmar fenetre(bd, boites);
    if (!fenetre.Form_Load()) return 1;
    fenetre.show();
    QObject::connect(&canal, &kesmar::CanalProgramme::montrer, &fenetre, [&fenetre] {
        fenetre.setWindowState(fenetre.windowState() & ~Qt::WindowMinimized);
        fenetre.raise();
        fenetre.activateWindow();
    });

    // 4. Après l'apparition de la fenêtre, sans la retarder : le registre retenu pour le
    // prochain démarrage, la copie de sécurité du jour.
    kesmar::SauvegardeQuotidienne sauvegarde(chemin, boites, &fenetre);
    QTimer::singleShot(0, &sauvegarde, [&sauvegarde, chemin] {
        kesmar::RetenirRegistre(chemin);
        sauvegarde.Demarrer(QDate::currentDate());
    });
    // Puis, la copie finie, les opérations périodiques dues.
    new kesmar::AttentePeriodiques(bd, boites, fenetre, sauvegarde);
    return QApplication::exec();
}
