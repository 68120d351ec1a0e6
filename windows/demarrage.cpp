// SPDX-License-Identifier: GPL-3.0-or-later
#include "demarrage.h"

#include "modBD.h"
#include "sauvegarde.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QProcess>
#include <QProgressDialog>
#include <QRegularExpression>
#include <QStandardPaths>

namespace kesmar {

namespace {

const QString kAncienNom = QStringLiteral("Transactions.mdb");

}  // namespace

// ---------------------------------------------------------------- conversion

QString TrouverOutilBase(const QString &dossierProgramme) {
    const QDir dossier(dossierProgramme);
    for (const QString &candidat : {dossier.filePath(QStringLiteral("kesmar-base")),
                                    dossier.filePath(QStringLiteral("../base/kesmar-base"))}) {
        const QFileInfo fi(candidat);
        if (fi.isFile() && fi.isExecutable()) return fi.canonicalFilePath();
    }
    return QStandardPaths::findExecutable(QStringLiteral("kesmar-base"));
}

int LireProgression(const QString &ligne) {
    static const QRegularExpression forme(QStringLiteral("^Progression : (\\d{1,3}) %$"));
    const auto m = forme.match(ligne.trimmed());
    if (!m.hasMatch()) return -1;
    return std::min(m.captured(1).toInt(), 100);
}

QString AncienFichierAConvertir(const QString &cheminBase) {
    const QFileInfo base(cheminBase);
    if (base.exists()) return QString();
    const QFileInfo ancien(base.absoluteDir().filePath(kAncienNom));
    if (ancien.isFile()) return ancien.absoluteFilePath();
    // Copié depuis une clé ou un partage Windows, le nom change parfois de casse (TRANSACTIONS.MDB).
    const auto fichiers = base.absoluteDir().entryInfoList(QDir::Files | QDir::Hidden, QDir::Name);
    for (const QFileInfo &fi : fichiers)
        if (fi.fileName().compare(kAncienNom, Qt::CaseInsensitive) == 0) return fi.absoluteFilePath();
    return QString();
}

bool ConvertisseurProcessus::Convertir(const QString &ancien, const QString &nouveau, QString &message) {
    message.clear();
    if (outil_.isEmpty() || !QFileInfo(outil_).isExecutable()) {
        message = QStringLiteral("L'outil de conversion « kesmar-base » est introuvable à côté du programme.");
        return false;
    }
    QProcess enfant;
    enfant.setProgram(outil_);
    enfant.setArguments({QStringLiteral("importer"), ancien, nouveau});

    QProgressDialog fenetre(QStringLiteral("Conversion de « %1 »…").arg(QFileInfo(ancien).fileName()),
                            QStringLiteral("Annuler"), 0, 0);
    fenetre.setWindowTitle(QStringLiteral("Conversion"));
    fenetre.setWindowModality(Qt::ApplicationModal);
    fenetre.setMinimumDuration(0);
    fenetre.setAutoClose(false);
    fenetre.setAutoReset(false);
    fenetre.setMinimumWidth(360);

    QEventLoop boucle;
    QByteArray reste;
    QStringList lignesErreur;
    bool demarre = true, annule = false;
    QObject::connect(&enfant, &QProcess::readyReadStandardError, &boucle, [&] {
        reste += enfant.readAllStandardError();
        qsizetype fin;
        while ((fin = reste.indexOf('\n')) >= 0) {
            const QString ligne = QString::fromUtf8(reste.left(fin)).trimmed();
            reste.remove(0, fin + 1);
            const int p = LireProgression(ligne);
            if (p >= 0) {
                if (fenetre.maximum() == 0) fenetre.setRange(0, 100);
                fenetre.setValue(p);
            } else if (!ligne.isEmpty()) {
                lignesErreur << ligne;
            }
        }
    });
    QObject::connect(&enfant, &QProcess::finished, &boucle, &QEventLoop::quit);
    QObject::connect(&fenetre, &QProgressDialog::canceled, &boucle, [&] {
        annule = true;
        enfant.kill();
    });
    fenetre.show();
    enfant.start();
    qint64 pid = 0;
    if (!enfant.waitForStarted(-1)) {
        demarre = false;
    } else {
        pid = enfant.processId();
        // « finished » n'arrive que par la boucle : il ne peut pas être déjà passé.
        if (enfant.state() != QProcess::NotRunning) boucle.exec();
    }
    if (enfant.state() != QProcess::NotRunning) enfant.waitForFinished(-1);
    fenetre.hide();
    reste += enfant.readAllStandardError();
    if (!reste.trimmed().isEmpty()) lignesErreur << QString::fromUtf8(reste).trimmed();

    if (!demarre) {
        message = QStringLiteral("L'outil de conversion « %1 » n'a pas pu être lancé.").arg(outil_);
        return false;
    }
    const bool enPlace = QFileInfo(nouveau).isFile();
    if (enfant.exitStatus() == QProcess::NormalExit && enfant.exitCode() == 0 && enPlace) {
        // Le bilan de l'outil : seules les transactions à part méritent d'être montrées.
        const QString bilan = QString::fromUtf8(enfant.readAllStandardOutput());
        const qsizetype debut = bilan.indexOf(QStringLiteral("Transactions que le programme ne peut pas montrer"));
        if (debut >= 0) message = bilan.mid(debut).trimmed();
        return true;
    }
    // Un enfant arrêté net laisse peut-être son provisoire : il porte son pid.
    if (pid > 0) RetirerFichierBase(CheminProvisoire(nouveau, pid));
    if (annule) {
        message = QStringLiteral("La conversion a été interrompue : aucun fichier n'a été créé.");
    } else if (enfant.exitStatus() == QProcess::CrashExit) {
        message = QStringLiteral("L'outil de conversion s'est arrêté en lisant ce fichier, qui est peut-être endommagé ; "
                                 "aucun fichier n'a été créé.");
    } else {
        message = lignesErreur.isEmpty() ? QStringLiteral("L'outil de conversion a échoué (code %1).").arg(enfant.exitCode())
                                         : lignesErreur.last();
    }
    return false;
}

bool PreparerFichierDonnees(const QString &cheminBase, BoitesMessages &boites, Convertisseur &convertisseur) {
    const QString ancien = AncienFichierAConvertir(cheminBase);
    if (ancien.isEmpty()) return true;
    const bool oui = boites.DemanderOuiNon(
        nullptr, QStringLiteral("Confirmation"),
        QStringLiteral("Le fichier de données « %1 » n'existe pas, mais l'ancien fichier « %2 » se trouve dans le même "
                       "dossier.\n\nVoulez-vous le convertir ? L'ancien fichier n'est pas modifié.")
            .arg(cheminBase, ancien));
    if (!oui) {
        boites.Afficher(nullptr, BoitesMessages::Icone::Avertissement, QStringLiteral("Erreur"),
                        QStringLiteral("Le fichier de données « %1 » n'existe pas : l'ancien fichier « %2 » n'a pas été "
                                       "converti.")
                            .arg(cheminBase, ancien));
        return false;
    }
    QString message;
    if (!convertisseur.Convertir(ancien, cheminBase, message)) {
        boites.Afficher(nullptr, BoitesMessages::Icone::Avertissement, QStringLiteral("Erreur"),
                        QStringLiteral("La conversion de « %1 » a échoué.\n\n%2").arg(ancien, message));
        return false;
    }
    if (!message.isEmpty())
        boites.Afficher(nullptr, BoitesMessages::Icone::Information, QStringLiteral("Information"),
                        QStringLiteral("« %1 » est converti en « %2 ».\n\n%3").arg(ancien, cheminBase, message));
    return true;
}

// ---------------------------------------------------------------- copie du jour

SauvegardeQuotidienne::SauvegardeQuotidienne(QString cheminBase, BoitesMessages &boites, QWidget *fenetre)
    : cheminBase_(std::move(cheminBase)), boites_(boites), fenetre_(fenetre) {
    minuterie_.setInterval(0);
    connect(&minuterie_, &QTimer::timeout, this, &SauvegardeQuotidienne::etape);
}

SauvegardeQuotidienne::~SauvegardeQuotidienne() = default;

bool SauvegardeQuotidienne::Demarrer(const QDate &jour) {
    if (copie_) return false;
    jour_ = jour;
    try {
        if (SauvegardeDuJourExiste(cheminBase_, jour)) return false;
        PreparerDossierSauvegardes(cheminBase_);
        destination_ = ProchaineSauvegarde(cheminBase_, jour);
        copie_ = std::make_unique<CopieEnLigne>(cheminBase_, destination_);
    } catch (const ErreurBD &e) {
        echouer(ExpliquerErreur(e));
        return false;
    }
    minuterie_.setInterval(0);
    minuterie_.start();
    return true;
}

void SauvegardeQuotidienne::etape() {
    if (!copie_) {
        minuterie_.stop();
        return;
    }
    try {
        if (!copie_->Etape(pagesParEtape)) {
            // Base occupée par une écriture : on laisse un peu de temps avant de reprendre.
            minuterie_.setInterval(copie_->attentes() > 0 ? 20 : 0);
            return;
        }
        minuterie_.stop();
        copie_.reset();
        FaireRotation(cheminBase_, destination_);
        emit terminee(true);
    } catch (const ErreurBD &e) {
        echouer(ExpliquerErreur(e));
    }
}

void SauvegardeQuotidienne::echouer(const QString &cause) {
    minuterie_.stop();
    copie_.reset();
    // Un autre kesmar ouvert sur le même fichier a pu faire la copie du jour le premier.
    if (jour_.isValid() && SauvegardeDuJourExiste(cheminBase_, jour_)) {
        emit terminee(true);
        return;
    }
    if (!erreurMontree_) {
        erreurMontree_ = true;
        boites_.Afficher(fenetre_, BoitesMessages::Icone::Avertissement, QStringLiteral("Erreur"),
                         QStringLiteral("La copie de sécurité du jour n'a pas pu être faite : %1.\n\n"
                                        "Le programme continue ; la copie sera tentée de nouveau au prochain démarrage.")
                             .arg(cause));
    }
    emit terminee(false);
}

}  // namespace kesmar
