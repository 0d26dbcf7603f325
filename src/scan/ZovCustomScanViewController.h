#pragma once

// The scanner for applications that draw their own interface over the
// camera picture: only the camera preview and, unless hidden, a back
// button. It decodes the part of each throttled frame under the cut area,
// follows the decoder's zoom requests and the pinch, and hands every result
// to the delegate, closing on the first one unless it scans continuously.
// The application sets the properties before the view loads.

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>

#include "api/ZovResultDictionary.h"
#include "api/ZovScanOptions.h"
#include "platform/Geometry.h"
#include "platform/Image.h"
#include "platform/InstalledBundle.h"  // registers an installed bundle
#include "platform/UIKit.h"
#include "scan/ScanCamera.h"

class CustomizedScanDelegate {
public:
    enum class Selector { customizedScanDelegateForResult };

    virtual ~CustomizedScanDelegate() = default;
    virtual bool responds(Selector) const { return true; }
    // The result dictionary of every frame whose text is not empty.
    virtual void customizedScanDelegateForResult(const ResultDictPtr& result) = 0;
};

class ZovCustomScanViewController : public platform::UIViewController,
                                    public ScanCameraDelegate,
                                    public platform::UIImagePickerControllerDelegate {
public:
    static std::shared_ptr<ZovCustomScanViewController> createCustomizedScanWithFormatType(
        const ZovScanOptionsPtr& options);
    static std::shared_ptr<ZovCustomScanViewController> create();
    ~ZovCustomScanViewController() override;

    void setCustomizedScanDelegate(std::weak_ptr<CustomizedScanDelegate> delegate);
    std::shared_ptr<CustomizedScanDelegate> customizedScanDelegate() const;
    // In points of the portrait screen; zero size when the view loads means
    // the whole frame (1080 x 1920).
    platform::Rect cutArea() const;
    void setCutArea(const platform::Rect& area);
    bool continuouslyScan() const { return continuouslyScan_.load(); }
    void setContinuouslyScan(bool on) { continuouslyScan_ = on; }
    bool backButtonHidden() const { return backButtonHidden_; }
    void setBackButtonHidden(bool hidden) { backButtonHidden_ = hidden; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void doSomethingWhenApplicationDidBecomeActive();
    void doSomethingWhenApplicationDidEnterBackgroundActive();

    void scanCameraOutput(const platform::CaptureVideoDataOutputPtr& output,
                          const platform::CMSampleBufferPtr& sampleBuffer,
                          const platform::CaptureConnectionPtr& connection) override;
    // Every code is ignored.
    void scanCameraStatus(std::uint64_t status) override;
    // The picker is never shown by this screen.
    void imagePickerControllerDidFinishPickingMedia(const std::shared_ptr<platform::UIImagePickerController>&,
                                                    const platform::PickedMediaInfo&) override {}
    void imagePickerControllerDidCancel(const std::shared_ptr<platform::UIImagePickerController>&) override {}

    // The cut area's part of a picture.
    platform::UIImagePtr customCutAreaImage(const platform::UIImagePtr& image) const;
    void avfoundationQRcode();
    void initUI();
    void _creatBackButton();
    void zoomChangePinchGestureRecognizerClick(platform::UIPinchGestureRecognizer& recognizer);
    void backAction();

    float currentZoomFactor() const;
    std::int32_t frameOptionCount() const { return frameOptionCount_.load(); }
    bool hasAuthorization() const { return hasAuthorization_.load(); }
    const ZovScanOptionsPtr& scanOptions() const { return scanOptions_; }
    const ScanCameraPtr& camera() const { return camera_; }
    const std::shared_ptr<platform::UIButton>& backButton() const { return backButton_; }

protected:
    explicit ZovCustomScanViewController(ZovScanOptionsPtr options);
    virtual ResultDictPtr decodeFrameImage(const platform::CGImagePtr& image, std::int32_t frameCount,
                                           std::uint32_t formatMask);
    void applyZoomRequest(double z);

private:
    std::shared_ptr<ZovCustomScanViewController> self();

    ZovScanOptionsPtr scanOptions_;
    ScanCameraPtr camera_;
    mutable std::mutex mutex_;  // cut area, zoom, delegate
    platform::Rect cutArea_;
    float currentZoomFactor_ = 1.2f;
    std::weak_ptr<CustomizedScanDelegate> delegate_;
    std::atomic<std::int32_t> frameOptionCount_{0};
    std::atomic<bool> hasAuthorization_{false};
    std::atomic<bool> continuouslyScan_{false};
    std::atomic<bool> closing_{false};
    bool backButtonHidden_ = false;
    std::mutex deliveryMutex_;
    std::deque<ResultDictPtr> pending_;  // results waiting for delivery, oldest first
    std::shared_ptr<platform::UIButton> backButton_;
    std::shared_ptr<platform::UIPinchGestureRecognizer> pinch_;
};
