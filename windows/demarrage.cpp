// SPDX-License-Identifier: GPL-3.0-or-later
#include "demarrage.h"

#include "enfant.h"
#include "modBD.h"
#include "sauvegarde.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QProgressDialog>

namespace kesmar {

namespace {

// Looked up beside the data file, first with exactly this spelling, then in any letter case.
const QString kAncienNom = QStringLiteral("Transactions.mdb");

}  // namespace

// ---------------------------------------------------------------- conversion

QString TrouverOutilBase(const QString &dossierProgramme) { return enfant::TrouverKesmarBase(dossierProgramme); }

int LireProgression(const QString &ligne) { return enfant::LireProgression(ligne); }

// An empty result means there is nothing to convert: either something already exists at
// cheminBase, which wins even if an old file sits beside it, or no old file was found.
QString AncienFichierAConvertir(const QString &cheminBase) {
    const QFileInfo base(cheminBase);
    if (base.exists()) return QString();
    const QFileInfo ancien(base.absoluteDir().filePath(kAncienNom));
    if (ancien.isFile()) return ancien.absoluteFilePath();
    // Copié depuis une clé ou un partage Windows, le nom change parfois de casse (TRANSACTIONS.MDB).
    const auto fichiers = base.absoluteDir().entryInfoList(QDir::Files | QDir::Hidden, QDir::Name);
    // The listing is sorted by name, so if several case variants exist the first one in that order
    // is taken.
    for (const QFileInfo &fi : fichiers)
        if (fi.fileName().compare(kAncienNom, Qt::CaseInsensitive) == 0) return fi.absoluteFilePath();
    return QString();
}

// On success, message is empty or holds the part of the tool's report worth showing; on failure it
// holds the reason. The old file is only passed to the tool as its input.
bool ConvertisseurProcessus::Convertir(const QString &ancien, const QString &nouveau, QString &message) {
    message.clear();
    // Reset before the early return below: otherwise a missing tool would be announced as a
    // cancellation if the previous conversion had been cancelled.
    annulee_ = false;
    if (outil_.isEmpty() || !QFileInfo(outil_).isExecutable()) {
        message = QStringLiteral("L'outil de conversion « kesmar-base » est introuvable à côté du programme.");
        return false;
    }
    // L'outil lit l'ancien fichier dans un enfant à lui et écrit le nouveau : lancé avec les
    // limites des lecteurs, il ne peut ni arrêter le programme ni le faire attendre sans fin.
    enfant::Enfant outil(outil_, {QStringLiteral("importer"), ancien, nouveau}, ancien);
    outil.refusMarques = false;  // ses refus : une phrase sur la sortie d'erreur
    outil.messageArret = QStringLiteral("L'outil de conversion s'est arrêté en lisant ce fichier, qui est peut-être "
                                        "endommagé ; aucun fichier n'a été créé.");
    outil.messageAnnule = QStringLiteral("La conversion a été interrompue : aucun fichier n'a été créé.");
    outil.messageNonLance = QStringLiteral("L'outil de conversion « %2 » n'a pas pu être lancé.");

    // Minimum and maximum both 0 give a busy bar without a percentage, until the first progress
    // signal switches the range to 0–100.
    QProgressDialog fenetre(QStringLiteral("Conversion de « %1 »…").arg(QFileInfo(ancien).fileName()),
                            QStringLiteral("Annuler"), 0, 0);
    fenetre.setWindowTitle(QStringLiteral("Conversion"));
    fenetre.setWindowModality(Qt::ApplicationModal);
    // Without this, Qt would hold the window back for its default delay before showing it.
    fenetre.setMinimumDuration(0);
    // By default the dialog resets and hides itself on reaching its maximum; a child reporting 100
    // may still have work to finish, so the window stays until Executer returns.
    fenetre.setAutoClose(false);
    fenetre.setAutoReset(false);
    fenetre.setMinimumWidth(360);
    QObject::connect(&outil, &enfant::Enfant::progression, &fenetre, [&](int p) {
        if (fenetre.maximum() == 0) fenetre.setRange(0, 100);
        fenetre.setValue(p);
    });
    QObject::connect(&fenetre, &QProgressDialog::canceled, &outil, &enfant::Enfant::Annuler);
    fenetre.show();
    const enfant::Resultat r = outil.Executer();
    fenetre.hide();

    // A successful exit is not enough, the new file must also be there; if it isn't, the code
    // falls through to the failure path, where r.reussi() selects the "code 0" message.
    if (r.reussi() && QFileInfo(nouveau).isFile()) {
        // Le bilan de l'outil : seules les transactions à part méritent d'être montrées.
        const QString bilan = QString::fromUtf8(r.sortie);
        // This text must match the tool's report word for word. When it is absent, indexOf gives
        // -1, message stays empty and the caller shows no box after the conversion.
        const qsizetype debut = bilan.indexOf(QStringLiteral("Transactions que le programme ne peut pas montrer"));
        if (debut >= 0) message = bilan.mid(debut).trimmed();
        return true;
    }
    // Un enfant arrêté net laisse peut-être son provisoire : il porte son pid.
    if (r.pid > 0) RetirerFichierBase(CheminProvisoire(nouveau, r.pid));
    annulee_ = r.issue == enfant::Issue::Annule;
    message = r.reussi() ? QStringLiteral("L'outil de conversion a échoué (code 0, sans fichier).") : r.message;
    return false;
}

// Reads the converter's last state, so call it right after the failed Convertir, before another
// conversion changes it. After a cancellation, message is not shown.
void DireConversionManquee(BoitesMessages &boites, QWidget *parent, const Convertisseur &convertisseur,
                           const QString &ancien, const QString &message) {
    if (convertisseur.DerniereAnnulee()) {
        boites.Afficher(parent, BoitesMessages::Icone::Information, QStringLiteral("Information"),
                        QStringLiteral("La conversion de « %1 » a été annulée : aucun fichier n'a été créé.").arg(ancien));
        return;
    }
    boites.Afficher(parent, BoitesMessages::Icone::Avertissement, QStringLiteral("Erreur"),
                    QStringLiteral("La conversion de « %1 » a échoué.\n\n%2").arg(ancien, message));
}

// True means startup may go on, which includes the case where neither the data file nor an old one
// exists. Each false return comes after a box has told the user why.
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
        DireConversionManquee(boites, nullptr, convertisseur, ancien, message);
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
    // A zero interval fires whenever the event loop has nothing else waiting, so the copy advances
    // in small slices while the window stays responsive.
    minuterie_.setInterval(0);
    connect(&minuterie_, &QTimer::timeout, this, &SauvegardeQuotidienne::etape);
}

SauvegardeQuotidienne::~SauvegardeQuotidienne() = default;

// True means the copy is under way and terminee will follow from the event loop. False is not
// always a failure: a copy may be running already or the day's copy may exist, both without a
// signal here. If the preparation fails, echouer has already emitted terminee before this returns.
bool SauvegardeQuotidienne::Demarrer(const QDate &jour) {
    if (copie_) return false;
    // Set before anything can throw, because echouer uses it to look for the day's copy.
    jour_ = jour;
    try {
        if (SauvegardeDuJourExiste(cheminBase_, jour)) return false;
        PreparerDossierSauvegardes(cheminBase_);
        destination_ = ProchaineSauvegarde(cheminBase_, jour);
        copie_ = std::make_unique<CopieEnLigne>(cheminBase_, destination_);
    } catch (const ErreurBD &e) {
        echouer(ExpliquerErreur(e));
        return false;
    } catch (const Refus &r) {
        echouer(r.phrase());
        return false;
    }
    // An earlier run may have ended with the 20 ms waiting interval still set.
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
        // False means pages remain: the timer keeps running and the next tick copies up to
        // pagesParEtape more.
        if (!copie_->Etape(pagesParEtape)) {
            // Base occupée par une écriture : l'étape de la copie en ligne se refait plus tard, comme
            // le veut sqlite3_backup_step ; ce n'est pas un nouvel essai d'une opération manquée.
            minuterie_.setInterval(copie_->attentes() > 0 ? 20 : 0);
            return;
        }
        minuterie_.stop();
        // From here copie_ is null, so Demarrer can be called again. If the rotation throws,
        // echouer still reports success when the day's copy is found.
        copie_.reset();
        FaireRotation(cheminBase_, destination_);
        emit terminee(true);
    } catch (const ErreurBD &e) {
        echouer(ExpliquerErreur(e));
    } catch (const Refus &r) {
        echouer(r.phrase());
    }
}

void SauvegardeQuotidienne::echouer(const QString &cause) {
    // Stopped before the box below, which may run its own event loop where the timer would keep
    // firing.
    minuterie_.stop();
    copie_.reset();
    // Un autre kesmar ouvert sur le même fichier a pu faire la copie du jour le premier.
    if (jour_.isValid() && SauvegardeDuJourExiste(cheminBase_, jour_)) {
        emit terminee(true);
        return;
    }
    // The box appears at most once in this object's lifetime; later failures only emit
    // terminee(false).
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
